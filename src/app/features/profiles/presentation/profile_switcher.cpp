#include "features/profiles/presentation/profile_switcher.h"

#include "core/theme/app_theme.h"
#include "core/widgets/localized.h"
#include "core/widgets/svg_icon.h"
#include "features/profiles/domain/vault_profile.h"

#include <QFontMetrics>
#include <QMenu>

namespace {

const QString kAll = QStringLiteral("__all__");
const QString kManage = QStringLiteral("__manage__");
constexpr int kNameWidth = 120;

QColor profileColor(const VaultProfile &profile)
{
    return QColor::fromRgba(QRgb(quint32(profile.colorValue)));
}

} // namespace

ProfileSwitcher::ProfileSwitcher(ProviderContainer &container, QWidget *parent)
    : QToolButton(parent), m_container(container)
{
    setObjectName(QStringLiteral("profileSwitcher"));
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setIconSize(QSize(16, 16));
    m_subscription = container.listen(activeVaultProfileProvider, [this](const ActiveVaultProfile &) { render(); });
    connect(this, &QToolButton::clicked, this, [this] {
        QMenu *menu = buildMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(mapToGlobal(QPoint(0, height())));
    });
    bindLocalizations(this, [this](const AppLocalizations &) { render(); });
}

void ProfileSwitcher::render()
{
    const auto l = AppLocalizations::of(this);
    if (!l)
        return;
    const ColorScheme s = AppTheme::scheme(this);
    const ActiveVaultProfile active = m_container.read(activeVaultProfileProvider);
    const QString name = active ? active->name : l->profileAllLabel();
    setText(fontMetrics().elidedText(name, Qt::ElideRight, kNameWidth) + QStringLiteral("  ▾"));
    setIcon(SvgIcon::icon(QStringLiteral("person"), active ? profileColor(*active) : s.primary, 16));
    setToolTip(l->profileSwitcherTooltip());
    QColor fill = s.onSurface;
    fill.setAlphaF(0.04);
    setStyleSheet(QStringLiteral("QToolButton#profileSwitcher { border-radius: 20px; padding: 3px 10px; font-weight: 600;"
                                 " font-size: 12px; background: %1; border: 1px solid %2; }")
                      .arg(fill.name(QColor::HexArgb), s.outlineVariant.name()));
}

QMenu *ProfileSwitcher::buildMenu()
{
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("profileMenu"));
    const auto l = AppLocalizations::of(this);
    if (!l)
        return menu;
    const ColorScheme s = AppTheme::scheme(this);
    const ActiveVaultProfile active = m_container.read(activeVaultProfileProvider);
    const auto entry = [&](const QIcon &icon, const QString &text, const QString &value, std::optional<bool> checked) {
        QAction *a = menu->addAction(icon, text);
        a->setData(value);
        if (checked) {
            a->setCheckable(true);
            a->setChecked(*checked);
        }
        connect(a, &QAction::triggered, this, [this, value] { choose(value); });
    };
    entry(SvgIcon::icon(QStringLiteral("person"), s.onSurfaceVariant, 18), l->profileAllLabel(), kAll, !active);
    // The profile list itself belongs to the profile store; the active profile is the one known here.
    if (active) {
        menu->addSeparator();
        entry(SvgIcon::icon(QStringLiteral("person"), profileColor(*active), 18),
              menu->fontMetrics().elidedText(active->name, Qt::ElideRight, 240), active->id, true);
    }
    menu->addSeparator();
    entry(SvgIcon::icon(QStringLiteral("settings"), s.primary, 18), l->profileManageAction(), kManage, std::nullopt);
    return menu;
}

void ProfileSwitcher::choose(const QString &value)
{
    if (value == kManage) {
        emit manageRequested();
        return;
    }
    if (value == kAll) {
        if (m_container.read(activeVaultProfileProvider))
            m_container.read(activeVaultProfileProvider.notifier).setActive(nullptr);
        return;
    }
    // Choosing the active profile again changes nothing.
}
