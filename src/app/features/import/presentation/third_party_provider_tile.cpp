#include "features/import/presentation/third_party_provider_tile.h"

#include "core/theme/app_theme.h"
#include "core/theme/tone_colors.h"
#include "core/widgets/busy_indicator.h"
#include "core/widgets/svg_icon.h"
#include "l10n/app_localizations.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString iconOf(ThirdPartyProviderType type)
{
    switch (type) {
    case ThirdPartyProviderType::keepass:
        return QStringLiteral("lock");
    case ThirdPartyProviderType::protonPass:
        return QStringLiteral("shield");
    case ThirdPartyProviderType::onePassword:
        return QStringLiteral("key");
    }
    return QString();
}

} // namespace

ThirdPartyProviderTile::ThirdPartyProviderTile(ThirdPartyProviderType type, QWidget *parent)
    : QFrame(parent), m_type(type)
{
    setObjectName(QStringLiteral("tile"));
    setProperty(AppTheme::kRoleProperty, QStringLiteral("card"));
    const ColorScheme s = AppTheme::scheme(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(12);

    auto *row = new QHBoxLayout;
    row->setSpacing(14);
    auto *icon = new QLabel(this);
    icon->setFixedSize(44, 44);
    icon->setAlignment(Qt::AlignCenter);
    icon->setStyleSheet(QStringLiteral("background: %1; border-radius: 12px;").arg(s.primaryContainer.name()));
    icon->setPixmap(SvgIcon::pixmap(iconOf(type), s.onPrimaryContainer, 24, devicePixelRatioF()));
    row->addWidget(icon);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *name = new QLabel(thirdPartyDisplayName(type), this);
    name->setObjectName(QStringLiteral("name"));
    QFont bold = name->font();
    bold.setWeight(QFont::Bold);
    name->setFont(bold);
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
    m_disconnect->setStyleSheet(QStringLiteral("color: %1;").arg(s.error.name()));
    m_disconnect->setAutoDefault(false);
    row->addWidget(m_disconnect);
    column->addLayout(row);

    m_divider = new QFrame(this);
    m_divider->setFrameShape(QFrame::HLine);
    m_divider->setStyleSheet(QStringLiteral("color: %1;").arg(s.outlineVariant.name()));
    column->addWidget(m_divider);
    m_import = new QPushButton(this);
    m_import->setObjectName(QStringLiteral("import"));
    m_import->setProperty(AppTheme::kVariantProperty, QStringLiteral("outlined"));
    m_import->setIcon(SvgIcon::icon(QStringLiteral("download"), s.primary, 18));
    m_import->setAutoDefault(false);
    column->addWidget(m_import);

    connect(m_connect, &QPushButton::clicked, this, &ThirdPartyProviderTile::connectRequested);
    connect(m_disconnect, &QPushButton::clicked, this, &ThirdPartyProviderTile::disconnectRequested);
    connect(m_import, &QPushButton::clicked, this, &ThirdPartyProviderTile::importRequested);
    renderState();
}

void ThirdPartyProviderTile::render(bool connected, bool busy)
{
    m_connected = connected;
    m_busy = busy;
    renderState();
}

void ThirdPartyProviderTile::renderTexts(const AppLocalizations &l)
{
    const QString name = thirdPartyDisplayName(m_type);
    m_connectedText = l.thirdPartyConnected();
    m_notConnectedText = l.thirdPartyNotConnected();
    m_connect->setText(l.thirdPartyConnect());
    m_connect->setAccessibleName(l.thirdPartyConnect() + QStringLiteral(" – ") + name);
    m_disconnect->setText(l.thirdPartyDisconnect());
    m_disconnect->setAccessibleName(l.thirdPartyDisconnect() + QStringLiteral(" – ") + name);
    m_import->setText(l.thirdPartyImport());
    m_import->setAccessibleName(l.thirdPartyImport() + QStringLiteral(" – ") + name);
    renderState();
}

void ThirdPartyProviderTile::renderState()
{
    const ColorScheme s = AppTheme::scheme(this);
    const QColor green = toneColor(Tone::green, s.dark);
    const QColor color = m_connected ? green : s.outline;
    m_stateIcon->setPixmap(SvgIcon::pixmap(m_connected ? QStringLiteral("check-circle") : QStringLiteral("circle"), color,
                                           16, devicePixelRatioF()));
    m_stateText->setText(m_connected ? m_connectedText : m_notConnectedText);
    m_stateText->setStyleSheet(QStringLiteral("color: %1;").arg(color.name()));
    m_spinner->setVisible(m_busy);
    m_connect->setVisible(!m_busy && !m_connected);
    m_disconnect->setVisible(!m_busy && m_connected);
    m_divider->setVisible(m_connected);
    m_import->setVisible(m_connected);
    m_import->setEnabled(!m_busy);
}
