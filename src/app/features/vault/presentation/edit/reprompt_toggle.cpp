#include "features/vault/presentation/edit/reprompt_toggle.h"

#include "core/theme/app_theme.h"
#include "core/theme/color_roles.h"
#include "core/widgets/svg_icon.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

RepromptToggle::RepromptToggle(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("reprompt"));
    setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    auto *icon = new QLabel(this);
    icon->setPixmap(SvgIcon::pixmap(QStringLiteral("lock"), AppTheme::scheme().primary, 20, devicePixelRatioF()));
    row->addWidget(icon, 0, Qt::AlignTop);
    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("title"));
    m_subtitle = new QLabel(this);
    m_subtitle->setObjectName(QStringLiteral("subtitle"));
    m_subtitle->setWordWrap(true);
    ColorRoles::setRole(m_subtitle, ColorRoles::kMuted);
    QFont small = m_subtitle->font();
    small.setPixelSize(12);
    m_subtitle->setFont(small);
    column->addWidget(m_title);
    column->addWidget(m_subtitle);
    row->addLayout(column, 1);
    m_switch = new QCheckBox(this);
    m_switch->setObjectName(QStringLiteral("switch"));
    row->addWidget(m_switch);
    connect(m_switch, &QCheckBox::toggled, this, &RepromptToggle::toggled);
}

void RepromptToggle::setValue(bool on)
{
    m_switch->setChecked(on);
}

bool RepromptToggle::value() const
{
    return m_switch->isChecked();
}

void RepromptToggle::setTexts(const QString &title, const QString &subtitle)
{
    m_title->setText(title);
    m_subtitle->setText(subtitle);
    m_switch->setAccessibleName(title);
    m_switch->setAccessibleDescription(subtitle);
}

void RepromptToggle::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        m_switch->toggle();
}
