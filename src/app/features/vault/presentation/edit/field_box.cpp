/*
 * Lays out an icon, a label above a value, and trailing widgets in one row, and turns a left click
 * on the box into the clicked signal.
 */
#include "features/vault/presentation/edit/field_box.h"

#include "core/theme/app_theme.h"
#include "core/theme/color_roles.h"
#include "core/widgets/svg_icon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

FieldBox::FieldBox(const QString &icon, QWidget *parent) : QWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
    // A QWidget subclass doesn't paint a style sheet background by itself; this attribute makes Qt
    // draw it.
    setAttribute(Qt::WA_StyledBackground);
    ColorRoles::setRole(this, ColorRoles::kCard);
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(12, 8, 8, 8);
    auto *glyph = new QLabel(this);
    glyph->setPixmap(SvgIcon::pixmap(icon, AppTheme::scheme().onSurfaceVariant, 18, devicePixelRatioF()));
    m_row->addWidget(glyph);
    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("fieldLabel"));
    ColorRoles::setRole(m_label, ColorRoles::kMuted);
    m_value = new QLabel(this);
    m_value->setObjectName(QStringLiteral("value"));
    column->addWidget(m_label);
    column->addWidget(m_value);
    // The column takes all spare width, which pushes widgets from addTrailing to the right edge.
    m_row->addLayout(column, 1);
}

void FieldBox::setLabel(const QString &label)
{
    m_label->setText(label);
}

void FieldBox::setValue(const QString &text, bool muted, bool italic)
{
    m_value->setText(text);
    ColorRoles::setRole(m_value, muted ? ColorRoles::kMuted : nullptr);
    QFont f = m_value->font();
    f.setItalic(italic);
    m_value->setFont(f);
    AppTheme::repolish(m_value);
}

QString FieldBox::text() const
{
    return m_value->text();
}

void FieldBox::addTrailing(QWidget *widget)
{
    m_row->addWidget(widget);
}

void FieldBox::mouseReleaseEvent(QMouseEvent *event)
{
    // The widget that got the press also gets the release, even outside its bounds, so the
    // position is checked: dragging off the box before letting go cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
}
