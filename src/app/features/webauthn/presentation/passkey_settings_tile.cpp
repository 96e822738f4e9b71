/*
 * Shows the passkey count on a settings row and opens the management page when pressed. Platform
 * support is read once in the constructor and decides whether the tile is enabled and whether it
 * follows the passkey list at all. Changes of the list, the language and the theme all lead to
 * render(), which works out the count, texts and icons afresh from the current state.
 */
#include "features/webauthn/presentation/passkey_settings_tile.h"

#include "core/theme/app_theme.h"
#include "core/theme/color_roles.h"
#include "core/widgets/localized.h"
#include "core/widgets/overlay_page.h"
#include "core/widgets/svg_icon.h"
#include "core/widgets/theme_binding.h"
#include "features/webauthn/domain/passkey_list_notifier.h"
#include "features/webauthn/presentation/passkey_management_page.h"
#include "l10n/app_localizations.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

constexpr int kPasskeyTileIconSize = 24;

} // namespace

PasskeySettingsTile::PasskeySettingsTile(ProviderContainer &container, QWidget *parent)
    : PressableRow(parent), m_container(container)
{
    setObjectName(QStringLiteral("passkeySettingsTile"));
    m_supported = container.read(webAuthnServiceProvider).isPlatformSupported();
    setFocusPolicy(Qt::StrongFocus);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 12, 10);
    row->setSpacing(14);
    m_icon = new QLabel(this);
    m_icon->setObjectName(QStringLiteral("passkeyTileIcon"));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("passkeyTileTitle"));
    m_title->setTextFormat(Qt::PlainText);
    m_subtitle = new QLabel(this);
    m_subtitle->setObjectName(QStringLiteral("passkeyTileSubtitle"));
    m_subtitle->setTextFormat(Qt::PlainText);
    m_subtitle->setWordWrap(true);
    ColorRoles::setRole(m_subtitle, ColorRoles::kMuted);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    m_chevron = new QLabel(this);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    row->addLayout(texts, 1);
    row->addWidget(m_chevron, 0, Qt::AlignVCenter);
    setEnabled(m_supported);
    setCursor(m_supported ? Qt::PointingHandCursor : Qt::ArrowCursor);

    // On an unsupported platform the list is neither watched nor read, so m_count keeps its
    // initial 0.
    if (m_supported) {
        m_listWatch = container.listen(passkeyListProvider, [this](const auto &) { render(); });
    }
    // m_l stays null until this callback has run, and render() sets no texts or icons before then.
    // The pointer is replaced with each change of language.
    bindLocalizations(this, [this](const AppLocalizations &l) {
        m_l = &l;
        render();
    });
    // The icons are pixmaps with the colour drawn in, so a new scheme needs them drawn again.
    bindTheme(this, [this](const ColorScheme &) { render(); });
}

QString PasskeySettingsTile::subtitle() const
{
    return m_subtitle->text();
}

// Only the title; render() puts the subtitle into the accessible description.
QString PasskeySettingsTile::accessibleText() const
{
    return m_title->text();
}

void PasskeySettingsTile::press()
{
    // press() is public and can be called without a click, so the disabled state is checked here
    // as well.
    if (!isEnabled())
        return;
    // Over the page that shows the tile (the settings page), as its other links open.
    QWidget *host = window();
    // The nearest OverlayPage among the ancestors wins; without one the page opens over the
    // top-level window.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        if (qobject_cast<OverlayPage *>(w)) {
            host = w;
            break;
        }
    }
    PasskeyManagementPage::open(host, m_container);
}

void PasskeySettingsTile::render()
{
    if (m_supported) {
        const AsyncValue<QList<PasskeyCredential>> list = m_container.read(passkeyListProvider);
        const PasskeyListNotifier &notifier = m_container.read(passkeyListProvider.notifier);
        // A list of 3 gives 3. While loading with no value at hand, the notifier's last count
        // stands in, so the number does not drop to 0 in between. A failed load without a value
        // gives 0.
        m_count = list.hasValue() ? int(list.value().size()) : list.isLoading() ? notifier.lastLoadedCount() : 0;
    }
    // The count is already updated at this point, so shownCount() is right even before any text
    // can be set.
    if (!m_l)
        return;
    const AppLocalizations &l = *m_l;
    m_title->setText(l.passkeySettingsTitle());
    if (!m_supported)
        m_subtitle->setText(l.passkeyUnsupportedPlatform());
    else
        m_subtitle->setText(m_count < 1 ? l.passkeySettingsSubtitle() : l.passkeySettingsSubtitleCount(m_count));
    setAccessibleDescription(m_subtitle->text());
    const ColorScheme s = AppTheme::scheme();
    // In the primary colour like the settings page's other rows; muted only where it leads nowhere.
    m_icon->setPixmap(SvgIcon::pixmap(QStringLiteral("fingerprint"), m_supported ? s.primary : s.onSurfaceVariant,
                                      kPasskeyTileIconSize, devicePixelRatioF()));
    m_chevron->setPixmap(SvgIcon::pixmap(QStringLiteral("chevron-right"), s.onSurfaceVariant, 18, devicePixelRatioF()));
    // A tile that leads nowhere shows no way forward.
    m_chevron->setVisible(m_supported);
}

void PasskeySettingsTile::paintEvent(QPaintEvent *event)
{
    // The ring is painted after the base class so that it lies on top of the row.
    PressableRow::paintEvent(event);
    paintFocusRing();
}
