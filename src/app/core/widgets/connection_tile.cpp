/*
 * Shows one service's connection as a card and reports clicks on Connect and Disconnect as
 * signals, without changing its state itself. The owner reacts and calls render with the new
 * state. State, texts and theme changes all end in renderState, which sets the whole appearance
 * from the stored flags and texts, so they can arrive in any order. A subclass supplies the texts,
 * the mark and the action buttons.
 */
#include "core/widgets/connection_tile.h"

#include "core/theme/app_theme.h"
#include "core/widgets/busy_indicator.h"
#include "core/widgets/svg_icon.h"
#include "core/widgets/theme_binding.h"
#include "core/theme/color_roles.h"
#include "core/widgets/divider.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// Makes all the widgets first and binds the theme last, because renderState touches nearly all of
// them. While this constructor runs, a call of renderColours reaches this class's version, as the
// subclass does not exist yet; a subclass therefore draws its own colours in its own constructor.
ConnectionTile::ConnectionTile(const QString &name, QFont::Weight nameWeight, QWidget *parent)
    : QFrame(parent), m_name(name)
{
    setObjectName(QStringLiteral("tile"));
    ColorRoles::setRole(this, ColorRoles::kCard);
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
    auto *nameLabel = new QLabel(name, this);
    nameLabel->setObjectName(QStringLiteral("name"));
    QFont weighted = nameLabel->font();
    weighted.setWeight(nameWeight);
    nameLabel->setFont(weighted);
    texts->addWidget(nameLabel);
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
    // Without this, Enter in a surrounding dialog could press the button.
    m_connect->setAutoDefault(false);
    row->addWidget(m_connect);
    m_disconnect = new QPushButton(this);
    m_disconnect->setObjectName(QStringLiteral("disconnect"));
    m_disconnect->setProperty(AppTheme::kVariantProperty, QStringLiteral("text"));
    ColorRoles::setRole(m_disconnect, ColorRoles::kErrorText);
    m_disconnect->setAutoDefault(false);
    row->addWidget(m_disconnect);
    column->addLayout(row);
    // Kept for subclasses: what they append lands to the right of both buttons.
    m_headerRow = row;

    m_divider = newDivider(Qt::Horizontal, this);
    column->addWidget(m_divider);
    m_actions = new QWidget(this);
    m_actionRow = new QHBoxLayout(m_actions);
    m_actionRow->setContentsMargins(0, 0, 0, 0);
    m_actionRow->setSpacing(12);
    column->addWidget(m_actions);

    connect(m_connect, &QPushButton::clicked, this, &ConnectionTile::connectRequested);
    connect(m_disconnect, &QPushButton::clicked, this, &ConnectionTile::disconnectRequested);
    // A subclass draws its own colours once it is made; each switch redraws them all.
    bindTheme(this, [this](const ColorScheme &) { renderColours(); });
}

// The new button is added to m_actionButtons, through which renderState enables and disables it,
// and the tile's widget tree owns it. The stretch of 1 gives the action buttons equal shares of
// the row. The caller sets the text, for instance with nameAction.
QPushButton *ConnectionTile::addAction(const QString &objectName)
{
    auto *button = new QPushButton(m_actions);
    button->setObjectName(objectName);
    button->setProperty(AppTheme::kVariantProperty, QStringLiteral("outlined"));
    button->setAutoDefault(false);
    m_actionRow->addWidget(button, 1);
    m_actionButtons.append(button);
    return button;
}

void ConnectionTile::render(bool connected, bool busy)
{
    m_connected = connected;
    m_busy = busy;
    renderState();
}

// Can be called again after a change of language: it renames the buttons and redraws the state
// line from the stored flags. Until the first call the state line is empty.
void ConnectionTile::setTexts(const QString &connected, const QString &notConnected, const QString &connect,
                              const QString &disconnect)
{
    m_connectedText = connected;
    m_notConnectedText = notConnected;
    nameAction(m_connect, connect, m_name);
    nameAction(m_disconnect, disconnect, m_name);
    renderState();
}

// Several tiles can show the same button text, so the accessible name adds the service: "Connect"
// on a tile named "Example" is read as "Connect – Example".
void ConnectionTile::nameAction(QPushButton *button, const QString &text, const QString &serviceName)
{
    button->setText(text);
    button->setAccessibleName(text + QStringLiteral(" – ") + serviceName);
}

// An override has to call this version too, or the state icon keeps the colours of the old theme.
void ConnectionTile::renderColours()
{
    renderState();
}

// Busy takes precedence over connected at the right end: connected and busy shows the spinner and
// neither button, while the divider and the actions stay visible but disabled. Not connected and
// idle shows just Connect, with the divider and actions hidden.
void ConnectionTile::renderState()
{
    const ColorScheme s = AppTheme::scheme();
    const QColor color = m_connected ? s.success : s.outline;
    // The colour is drawn into the pixmap, so the icon has to be made anew at each theme change;
    // the text beside it gets its colour through a role.
    m_stateIcon->setPixmap(SvgIcon::pixmap(m_connected ? QStringLiteral("check-circle") : QStringLiteral("circle"),
                                           color, 16, devicePixelRatioF()));
    m_stateText->setText(m_connected ? m_connectedText : m_notConnectedText);
    ColorRoles::setRole(m_stateText, m_connected ? ColorRoles::kSuccessText : ColorRoles::kMuted);
    m_spinner->setVisible(m_busy);
    m_connect->setVisible(!m_busy && !m_connected);
    m_disconnect->setVisible(!m_busy && m_connected);
    m_divider->setVisible(m_connected);
    m_actions->setVisible(m_connected);
    // as_const keeps the loop from detaching, and so copying, the implicitly shared list.
    for (QPushButton *button : std::as_const(m_actionButtons))
        button->setEnabled(!m_busy);
}
