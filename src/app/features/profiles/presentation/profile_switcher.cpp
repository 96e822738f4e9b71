/*
 * Draws a chip for the active vault profile and builds the menu that switches it. Both read the
 * providers afresh each time, so the chip holds no profile of its own. A click builds a menu, a
 * menu entry passes its value to choose(), and choose() either asks for the management page or
 * hands the new profile to the notifier. The chip is not updated there: its text follows when a
 * watched provider reports a change and render() runs.
 */
#include "features/profiles/presentation/profile_switcher.h"

#include "core/theme/app_theme.h"
#include "core/widgets/localized.h"
#include "core/widgets/svg_icon.h"
#include "features/profiles/domain/profiles_notifier.h"
#include "features/profiles/presentation/profile_look.h"
#include "core/error_reporter.h"
#include "core/theme/shapes.h"

#include <QFontMetrics>
#include <QMenu>

namespace {

// These two share one string space with the profile ids, since choose() receives any of them as
// the same kind of value.
const QString kAll = QStringLiteral("__all__");
const QString kManage = QStringLiteral("__manage__");
constexpr int kNameWidth = 120;

// While the profiles are loading or have failed without a value, the list is empty, and the menu
// then offers just "all" and "manage".
QList<VaultProfile> storedProfiles(ProviderContainer &container)
{
    const AsyncValue<ProfilesState> profiles = container.read(profilesNotifierProvider);
    return profiles.hasValue() ? profiles.value().profiles : QList<VaultProfile>();
}

} // namespace

ProfileSwitcher::ProfileSwitcher(ProviderContainer &container, QWidget *parent)
    : QToolButton(parent), m_container(container)
{
    setObjectName(QStringLiteral("profileSwitcher"));
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setIconSize(QSize(16, 16));
    Shapes::setShape(this, Shapes::kSwitcher);
    m_subscription = container.listen(activeVaultProfileProvider, [this](const ActiveVaultProfile &) { render(); });
    m_profiles = container.listen(profilesNotifierProvider, [this](const auto &) { render(); });
    connect(this, &QToolButton::clicked, this, [this] {
        // popup() returns at once, so the menu lives on the heap and deletes itself when it
        // closes; otherwise each click would leave another child on the chip.
        QMenu *menu = buildMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(mapToGlobal(QPoint(0, height())));
    });
    bindLocalizations(this, [this](const AppLocalizations &) { render(); });
}

void ProfileSwitcher::render()
{
    // Without a catalogue there are no texts to show; the binding made in the constructor calls
    // render() again.
    const auto l = AppLocalizations::of(this);
    if (!l)
        return;
    const ColorScheme s = AppTheme::scheme();
    const ActiveVaultProfile active = m_container.read(activeVaultProfileProvider);
    const QString name = active ? active->name : l->profileAllLabel();
    setText(fontMetrics().elidedText(name, Qt::ElideRight, kNameWidth) + QStringLiteral("  ▾"));
    setIcon(active ? profileIcon(active->iconCodePoint, profileColor(active->colorValue), 16)
                   : SvgIcon::icon(QStringLiteral("people"), s.primary, 16));
    setToolTip(l->profileSwitcherTooltip());
}

QMenu *ProfileSwitcher::buildMenu()
{
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("profileMenu"));
    const auto l = AppLocalizations::of(this);
    if (!l)
        return menu;
    const ColorScheme s = AppTheme::scheme();
    const ActiveVaultProfile active = m_container.read(activeVaultProfileProvider);
    // The style draws a checked entry's icon in its "on" state and no check mark beside an icon:
    // the check mark is that state's icon, so the active entry shows it.
    const QPixmap checkMark = SvgIcon::pixmap(QStringLiteral("check"), s.primary, 18, menu->devicePixelRatioF());
    // The icon is taken by value, so the check mark goes onto this entry's own copy. A `checked`
    // of none makes a plain command, while false makes a choice that is not the current one.
    const auto entry = [&](QIcon icon, const QString &text, const QString &value, std::optional<bool> checked) {
        if (checked)
            icon.addPixmap(checkMark, QIcon::Normal, QIcon::On);
        QAction *a = menu->addAction(icon, text);
        a->setData(value);
        if (checked) {
            a->setCheckable(true);
            a->setChecked(*checked);
        }
        connect(a, &QAction::triggered, this, [this, value] { choose(value); });
    };
    // "All" is checked exactly when no profile is active. With profile "b" active, this entry gets
    // false, "a" false and "b" true.
    entry(SvgIcon::icon(QStringLiteral("people"), s.onSurfaceVariant, 18), l->profileAllLabel(), kAll, !active);
    const QList<VaultProfile> profiles = storedProfiles(m_container);
    if (!profiles.isEmpty())
        menu->addSeparator();
    for (const VaultProfile &profile : profiles)
        entry(profileIcon(profile.iconCodePoint, profileColor(profile.colorValue), 18),
              menu->fontMetrics().elidedText(profile.name, Qt::ElideRight, 240), profile.id,
              active && active->id == profile.id);
    menu->addSeparator();
    entry(SvgIcon::icon(QStringLiteral("settings"), s.primary, 18), l->profileManageAction(), kManage, std::nullopt);
    return menu;
}

void ProfileSwitcher::choose(const QString &value)
{
    // Managing is not a choice of profile, so it must leave before the value could be taken for a
    // profile id.
    if (value == kManage) {
        Q_EMIT manageRequested();
        return;
    }
    ProfilesNotifier &profiles = m_container.read(profilesNotifierProvider.notifier);
    launchReported(profiles.setActiveProfile(value == kAll ? std::nullopt : std::optional<QString>(value)),
                   QStringLiteral("profile switch"));
}
