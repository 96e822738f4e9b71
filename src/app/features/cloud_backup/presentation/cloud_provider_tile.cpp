#include "features/cloud_backup/presentation/cloud_provider_tile.h"

#include "core/theme/app_theme.h"
#include "core/theme/tone_colors.h"
#include "core/widgets/busy_indicator.h"
#include "core/widgets/svg_icon.h"
#include "l10n/app_localizations.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The services' own colours for their marks.
struct CloudMark
{
    QString letter; // empty: a cloud glyph
    QColor color;
    bool filled = false;
};

CloudMark cloudMarkOf(CloudProviderType type)
{
    switch (type) {
    case CloudProviderType::googleDrive:
        return {QStringLiteral("G"), QColor(0xFF4285F4)};
    case CloudProviderType::oneDrive:
        return {QString(), QColor(0xFF0A84FF), true};
    case CloudProviderType::dropbox:
        return {QStringLiteral("D"), QColor(0xFF0061FF)};
    case CloudProviderType::mega:
        return {QStringLiteral("M"), QColor(0xFFD9272E)};
    case CloudProviderType::iCloud:
        break;
    }
    return {QString(), QColor(0xFF5AC8FA)};
}

QString cloudTileName(CloudProviderType type, const QString &action)
{
    return action + QStringLiteral(" – ") + cloudProviderDisplayName(type);
}

} // namespace

CloudProviderTile::CloudProviderTile(CloudProviderType type, QWidget *parent) : QFrame(parent), m_type(type)
{
    setObjectName(QStringLiteral("tile"));
    setProperty(AppTheme::kRoleProperty, QStringLiteral("card"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(12);

    auto *row = new QHBoxLayout;
    row->setSpacing(14);
    m_mark = new QLabel(this);
    m_mark->setObjectName(QStringLiteral("mark"));
    m_mark->setFixedSize(44, 44);
    m_mark->setAlignment(Qt::AlignCenter);
    row->addWidget(m_mark);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *name = new QLabel(cloudProviderDisplayName(type), this);
    name->setObjectName(QStringLiteral("name"));
    QFont semiBold = name->font();
    semiBold.setWeight(QFont::DemiBold);
    name->setFont(semiBold);
    texts->addWidget(name);
    auto *stateRow = new QHBoxLayout;
    stateRow->setSpacing(6);
    m_stateIcon = new QLabel(this);
    stateRow->addWidget(m_stateIcon);
    m_stateText = new QLabel(this);
    m_stateText->setObjectName(QStringLiteral("state"));
    stateRow->addWidget(m_stateText, 1);
    texts->addLayout(stateRow);
    row->addLayout(texts, 1);

    m_spinner = new BusyIndicator(20, this);
    m_spinner->setObjectName(QStringLiteral("busy"));
    row->addWidget(m_spinner);
    m_connect = new QPushButton(this);
    m_connect->setObjectName(QStringLiteral("connect"));
    m_connect->setProperty(AppTheme::kVariantProperty, QStringLiteral("tonal"));
    m_connect->setAutoDefault(false);
    row->addWidget(m_connect);
    m_disconnect = new QPushButton(this);
    m_disconnect->setObjectName(QStringLiteral("disconnect"));
    m_disconnect->setProperty(AppTheme::kVariantProperty, QStringLiteral("text"));
    m_disconnect->setAutoDefault(false);
    row->addWidget(m_disconnect);
    column->addLayout(row);

    m_divider = new QFrame(this);
    m_divider->setFrameShape(QFrame::HLine);
    column->addWidget(m_divider);
    m_actions = new QWidget(this);
    auto *actions = new QHBoxLayout(m_actions);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(12);
    m_backup = new QPushButton(m_actions);
    m_backup->setObjectName(QStringLiteral("backup"));
    m_backup->setProperty(AppTheme::kVariantProperty, QStringLiteral("outlined"));
    m_backup->setAutoDefault(false);
    m_restore = new QPushButton(m_actions);
    m_restore->setObjectName(QStringLiteral("restore"));
    m_restore->setProperty(AppTheme::kVariantProperty, QStringLiteral("outlined"));
    m_restore->setAutoDefault(false);
    actions->addWidget(m_backup, 1);
    actions->addWidget(m_restore, 1);
    column->addWidget(m_actions);

    connect(m_connect, &QPushButton::clicked, this, &CloudProviderTile::connectRequested);
    connect(m_disconnect, &QPushButton::clicked, this, &CloudProviderTile::disconnectRequested);
    connect(m_backup, &QPushButton::clicked, this, &CloudProviderTile::backupRequested);
    connect(m_restore, &QPushButton::clicked, this, &CloudProviderTile::restoreRequested);
    renderMark();
    renderState();
}

void CloudProviderTile::render(bool connected, bool busy)
{
    m_connected = connected;
    m_busy = busy;
    renderState();
}

void CloudProviderTile::renderTexts(const AppLocalizations &l)
{
    m_connectedText = l.cloudBackupConnected();
    m_notConnectedText = l.cloudBackupNotConnected();
    m_connect->setText(l.cloudBackupConnect());
    m_connect->setAccessibleName(cloudTileName(m_type, l.cloudBackupConnect()));
    m_disconnect->setText(l.cloudBackupDisconnect());
    m_disconnect->setAccessibleName(cloudTileName(m_type, l.cloudBackupDisconnect()));
    m_backup->setText(l.cloudBackupUpload());
    m_backup->setAccessibleName(cloudTileName(m_type, l.cloudBackupUpload()));
    m_restore->setText(l.cloudBackupRestore());
    m_restore->setAccessibleName(cloudTileName(m_type, l.cloudBackupRestore()));
    renderState();
}

void CloudProviderTile::changeEvent(QEvent *event)
{
    QFrame::changeEvent(event);
    // The colours follow a change of light and dark.
    if (event->type() == QEvent::PaletteChange) {
        renderMark();
        renderState();
    }
}

void CloudProviderTile::renderMark()
{
    const ColorScheme s = AppTheme::scheme(this);
    QColor tint = s.primary;
    tint.setAlpha(26);
    m_mark->setStyleSheet(QStringLiteral("background: rgba(%1, %2, %3, %4); border-radius: 10px; color: %5;")
                              .arg(tint.red())
                              .arg(tint.green())
                              .arg(tint.blue())
                              .arg(tint.alpha())
                              .arg(cloudMarkOf(m_type).color.name()));
    const CloudMark mark = cloudMarkOf(m_type);
    if (mark.letter.isEmpty()) {
        m_mark->setPixmap(mark.filled ? SvgIcon::filledPixmap(QStringLiteral("cloud"), mark.color, 24, devicePixelRatioF())
                                      : SvgIcon::pixmap(QStringLiteral("cloud"), mark.color, 24, devicePixelRatioF()));
    } else {
        QFont bold = font();
        bold.setPointSize(20);
        bold.setBold(true);
        m_mark->setFont(bold);
        m_mark->setText(mark.letter);
    }
}

void CloudProviderTile::renderState()
{
    const ColorScheme s = AppTheme::scheme(this);
    const QColor green = toneColor(Tone::green, s.dark);
    const QColor color = m_connected ? green : s.outline;
    m_stateIcon->setPixmap(SvgIcon::pixmap(m_connected ? QStringLiteral("check-circle") : QStringLiteral("circle"), color,
                                           16, devicePixelRatioF()));
    m_stateText->setText(m_connected ? m_connectedText : m_notConnectedText);
    m_stateText->setStyleSheet(QStringLiteral("color: %1;").arg(color.name()));
    m_disconnect->setStyleSheet(QStringLiteral("color: %1;").arg(s.error.name()));
    m_divider->setStyleSheet(QStringLiteral("color: %1;").arg(s.outlineVariant.name()));
    m_backup->setIcon(SvgIcon::icon(QStringLiteral("cloud-upload"), s.primary, 18));
    m_restore->setIcon(SvgIcon::icon(QStringLiteral("cloud-download"), s.primary, 18));
    m_spinner->setVisible(m_busy);
    m_connect->setVisible(!m_busy && !m_connected);
    m_disconnect->setVisible(!m_busy && m_connected);
    m_divider->setVisible(m_connected);
    m_actions->setVisible(m_connected);
    m_backup->setEnabled(!m_busy);
    m_restore->setEnabled(!m_busy);
}
