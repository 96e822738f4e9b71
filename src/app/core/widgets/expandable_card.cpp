/*
 * Builds a clickable header above a content area and keeps the open state in one place, the
 * checked flag of m_toggle. A click on the header reaches setExpanded() through the event filter,
 * a press of the button through its toggled signal. setExpanded() then shows or hides the content
 * and has the chevron drawn to match.
 */
#include "core/widgets/expandable_card.h"

#include "core/theme/app_theme.h"
#include "core/theme/color_roles.h"
#include "core/widgets/svg_icon.h"
#include "core/widgets/theme_binding.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

ExpandableCard::ExpandableCard(QWidget *parent) : QFrame(parent)
{
    ColorRoles::setRole(this, ColorRoles::kCard);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 10, 14, 10);
    column->setSpacing(6);

    m_header = new QWidget(this);
    m_header->setObjectName(QStringLiteral("cardHeader"));
    m_header->setCursor(Qt::PointingHandCursor);
    m_header->installEventFilter(this);
    auto *row = m_headerRow = new QHBoxLayout(m_header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    m_icon = new QLabel(m_header);
    row->addWidget(m_icon, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = new QLabel(m_header);
    m_title->setObjectName(QStringLiteral("cardTitle"));
    m_title->setTextFormat(Qt::PlainText);
    QFont bold = m_title->font();
    bold.setWeight(QFont::DemiBold);
    bold.setPixelSize(15);
    m_title->setFont(bold);
    m_subtitle = new QLabel(m_header);
    m_subtitle->setObjectName(QStringLiteral("cardSubtitle"));
    m_subtitle->setTextFormat(Qt::PlainText);
    m_subtitle->setWordWrap(true);
    ColorRoles::setRole(m_subtitle, ColorRoles::kMuted);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    // The stretch gives the texts all the spare width, which keeps the toggle at the far end of
    // the row.
    row->addLayout(texts, 1);
    m_toggle = new QToolButton(m_header);
    m_toggle->setObjectName(QStringLiteral("cardToggle"));
    m_toggle->setAutoRaise(true);
    m_toggle->setCheckable(true);
    row->addWidget(m_toggle, 0, Qt::AlignTop);
    column->addWidget(m_header);

    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("cardContent"));
    m_contentLayout = new QVBoxLayout(m_content);
    m_contentLayout->setContentsMargins(0, 4, 0, 0);
    m_contentLayout->setSpacing(4);
    column->addWidget(m_content);

    connect(m_toggle, &QToolButton::toggled, this, [this](bool on) { setExpanded(on); });
    // The icon is drawn in a fixed colour, so a change of theme has to draw it again.
    bindTheme(m_toggle, [this](const ColorScheme &) { paintToggle(); });
    // Comes last because it uses both m_toggle and m_content. The new button is unchecked already,
    // so closing the card here emits nothing.
    setExpanded(false);
}

void ExpandableCard::setHeader(const QString &icon, const QColor &iconColor, const QString &title,
                               std::optional<Tone> titleTone, const QString &subtitle)
{
    // The pixmap keeps this colour and pixel ratio until setHeader() is called again.
    m_icon->setPixmap(SvgIcon::pixmap(icon, iconColor, 24, devicePixelRatioF()));
    m_title->setText(title);
    ColorRoles::setTone(m_title, titleTone);
    m_subtitle->setText(subtitle);
    // The button shows only a chevron, so assistive tools need the card's title as its name.
    m_toggle->setAccessibleName(title);
    m_toggle->setAccessibleDescription(subtitle);
    m_toggle->setToolTip(title);
}

void ExpandableCard::addHeaderWidget(QWidget *widget)
{
    // Inserting at the toggle's own index pushes the toggle one place on. With the icon at 0, the
    // texts at 1 and the toggle at 2, a first widget lands at 2 and a second at 3, so widgets stay
    // in the order they were added.
    m_headerRow->insertWidget(m_headerRow->indexOf(m_toggle), widget, 0, Qt::AlignVCenter);
}

void ExpandableCard::setExpanded(bool expanded)
{
    const bool changed = m_toggle->isChecked() != expanded;
    m_content->setVisible(expanded);
    // Without the blocker, setChecked() would emit toggled and enter this method again through the
    // constructor's connection.
    const QSignalBlocker quiet(m_toggle);
    m_toggle->setChecked(expanded);
    paintToggle();
    if (changed)
        Q_EMIT expandedChanged(expanded);
}

void ExpandableCard::paintToggle()
{
    m_toggle->setIcon(
        SvgIcon::icon(m_toggle->isChecked() ? QStringLiteral("chevron-up") : QStringLiteral("chevron-down"),
                      AppTheme::scheme().onSurfaceVariant, 20));
}

bool ExpandableCard::isExpanded() const
{
    return m_toggle->isChecked();
}

bool ExpandableCard::eventFilter(QObject *watched, QEvent *event)
{
    // The labels leave mouse events unhandled, so clicks on them arrive here as well. The button
    // handles its own clicks, which therefore do not toggle the card a second time.
    if (watched == m_header && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        setExpanded(!isExpanded());
        return true;
    }
    return QFrame::eventFilter(watched, event);
}
