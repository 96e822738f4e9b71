/*
 * Adds backup, restore, a sign-in cancel button and, for OAuth services, a registration button to
 * the common connection tile. Clicks leave as signals; no operation runs here. The widgets are
 * built once in the constructor. After that renderTexts sets the words, render the visibility and
 * renderColours what depends on the theme, and each can be called again. The cancel button has no
 * text until renderTexts has run.
 */
#include "features/cloud_backup/presentation/cloud_provider_tile.h"

#include "core/theme/app_theme.h"
#include "core/widgets/svg_icon.h"
#include "l10n/app_localizations.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

namespace {

// The services' own colours for their marks.
struct CloudMark
{
    QString letter; // empty: a cloud glyph
    QColor color;
    // Matters only when the letter is empty: it chooses between the filled and the outlined cloud.
    bool filled = false;
};

CloudMark cloudMarkOf(CloudProviderType type)
{
    switch (type) {
    case CloudProviderType::GoogleDrive: return {QStringLiteral("G"), QColor(0xFF4285F4)};
    case CloudProviderType::OneDrive: return {QString(), QColor(0xFF0A84FF), true};
    case CloudProviderType::Dropbox: return {QStringLiteral("D"), QColor(0xFF0061FF)};
    case CloudProviderType::Mega: return {QStringLiteral("M"), QColor(0xFFD9272E)};
    case CloudProviderType::ICloud: break;
    }
    // iCloud Drive ends up here with an outlined cloud, where OneDrive's is filled.
    return {QString(), QColor(0xFF5AC8FA)};
}

} // namespace

CloudProviderTile::CloudProviderTile(CloudProviderType type, QWidget *parent)
    : ConnectionTile(cloudProviderDisplayName(type), QFont::DemiBold, parent), m_type(type)
{
    m_backup = addAction(QStringLiteral("backup"));
    m_restore = addAction(QStringLiteral("restore"));
    connect(m_backup, &QPushButton::clicked, this, &CloudProviderTile::backupRequested);
    connect(m_restore, &QPushButton::clicked, this, &CloudProviderTile::restoreRequested);
    m_cancelSignIn = new QPushButton(this);
    m_cancelSignIn->setObjectName(QStringLiteral("cancelSignIn"));
    m_cancelSignIn->setProperty(AppTheme::kVariantProperty, QStringLiteral("text"));
    m_cancelSignIn->setAutoDefault(false);
    m_cancelSignIn->hide();
    headerRow()->addWidget(m_cancelSignIn);
    connect(m_cancelSignIn, &QPushButton::clicked, this, &CloudProviderTile::cancelSignInRequested);
    // For the other services m_clientId stays null, so each later use tests it first.
    if (isOAuthCloudProvider(type)) {
        m_clientId = new QToolButton(this);
        m_clientId->setObjectName(QStringLiteral("clientIdButton"));
        m_clientId->setAutoRaise(true);
        m_clientId->setIconSize(QSize(20, 20));
        headerRow()->addWidget(m_clientId);
        connect(m_clientId, &QToolButton::clicked, this, &CloudProviderTile::clientIdRequested);
    }
    const CloudMark mark = cloudMarkOf(type);
    // A letter and its font do not change with the theme and are set once. The cloud glyph is a
    // pixmap and is drawn in renderColours instead.
    if (!mark.letter.isEmpty()) {
        QFont bold = font();
        bold.setPointSize(20);
        bold.setBold(true);
        this->mark()->setFont(bold);
        this->mark()->setText(mark.letter);
    }
    // Has to come after the buttons are created, because renderColours sets their icons. Called
    // from a constructor, the virtual call reaches this class's version and not that of a
    // subclass.
    renderColours();
}

void CloudProviderTile::renderTexts(const AppLocalizations &l)
{
    const QString name = cloudProviderDisplayName(m_type);
    setTexts(l.cloudBackupConnected(), l.cloudBackupNotConnected(), l.cloudBackupConnect(), l.cloudBackupDisconnect());
    nameAction(m_backup, l.cloudBackupUpload(), name);
    nameAction(m_restore, l.cloudBackupRestore(), name);
    nameAction(m_cancelSignIn, l.cloudBackupCancelSignIn(), name);
    if (m_clientId) {
        m_clientId->setToolTip(l.cloudBackupClientIdButton());
        m_clientId->setAccessibleName(l.cloudBackupClientIdButton() + QStringLiteral(" – ") + name);
    }
}

void CloudProviderTile::render(bool connected, bool busy, bool signingIn)
{
    ConnectionTile::render(connected, busy);
    // Both flags are needed: render(false, true, true) shows Cancel and hides the registration
    // button, while render(false, false, true) does the reverse. During a busy backup, with
    // signingIn false, neither is shown.
    m_cancelSignIn->setVisible(busy && signingIn);
    if (m_clientId)
        m_clientId->setVisible(!busy);
}

void CloudProviderTile::renderColours()
{
    ConnectionTile::renderColours();
    const ColorScheme s = AppTheme::scheme();
    const CloudMark mark = cloudMarkOf(m_type);
    QColor tint = s.primary;
    // 26 of 255 is an opacity of about 10 percent: the box behind the mark is a faint tint of the
    // theme's primary colour, while the mark itself keeps the service's colour.
    tint.setAlpha(26);
    this->mark()->setStyleSheet(QStringLiteral("background: rgba(%1, %2, %3, %4); border-radius: 10px; color: %5;")
                                    .arg(tint.red())
                                    .arg(tint.green())
                                    .arg(tint.blue())
                                    .arg(tint.alpha())
                                    .arg(mark.color.name()));
    if (mark.letter.isEmpty())
        this->mark()->setPixmap(
            mark.filled ? SvgIcon::filledPixmap(QStringLiteral("cloud"), mark.color, 24, devicePixelRatioF())
                        : SvgIcon::pixmap(QStringLiteral("cloud"), mark.color, 24, devicePixelRatioF()));
    m_backup->setIcon(SvgIcon::icon(QStringLiteral("cloud-upload"), s.primary, 18));
    m_restore->setIcon(SvgIcon::icon(QStringLiteral("cloud-download"), s.primary, 18));
    if (m_clientId)
        m_clientId->setIcon(SvgIcon::icon(QStringLiteral("settings"), s.onSurfaceVariant, 20));
}
