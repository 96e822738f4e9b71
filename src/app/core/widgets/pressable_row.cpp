/*
 * Turns mouse, keyboard and accessibility input into one call, the subclass's press(), so that the
 * three ways of using a row cannot drift apart. The first row made registers an accessibility
 * factory, and Qt then asks that factory for an interface when an assistive tool looks at a row.
 * Focus changes only ask for a repaint; the ring itself is drawn from hasFocus() during the
 * subclass's paint event.
 */
#include "core/widgets/pressable_row.h"

#include "core/theme/app_theme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

class PressableRowAccessible : public QAccessibleWidget
{
public:
    explicit PressableRowAccessible(PressableRow *row) : QAccessibleWidget(row, QAccessible::Button) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name) {
            // A name set on the widget wins over the row's own text.
            const QString name = widget()->accessibleName();
            return name.isEmpty() ? row()->accessibleText() : name;
        }
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        s.checked = row()->isCurrent();
        return s;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString &actionName) override
    {
        if (actionName == pressAction())
            row()->press();
    }

private:
    PressableRow *row() const { return static_cast<PressableRow *>(widget()); }
};

QAccessibleInterface *pressableRowFactory(const QString &, QObject *object)
{
    if (auto *row = qobject_cast<PressableRow *>(object))
        return new PressableRowAccessible(row);
    // Null means "not mine", and Qt goes on to its other factories.
    return nullptr;
}

} // namespace

PressableRow::PressableRow(QWidget *parent) : QWidget(parent)
{
    // A static local runs its initialiser once, so many rows still install one factory.
    static const bool installed = [] {
        QAccessible::installFactory(pressableRowFactory);
        return true;
    }();
    Q_UNUSED(installed);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

void PressableRow::mouseReleaseEvent(QMouseEvent *event)
{
    // The release point decides: dragging off the row before letting go cancels the press.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        press();
}

void PressableRow::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // A held key presses once; its repeats are swallowed and do not reach the parent.
        if (!event->isAutoRepeat())
            press();
        return;
    default: QWidget::keyPressEvent(event);
    }
}

void PressableRow::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    update();
}

void PressableRow::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}

void PressableRow::paintFocusRing()
{
    if (!hasFocus())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(7, 2, -7, -2), 10, 10);
    p.setPen(QPen(AppTheme::scheme().primary, 2));
    p.drawPath(path);
}

void PressableRow::paintAsCard()
{
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ColorScheme s = AppTheme::scheme();
        p.setPen(QPen(s.outlineVariant, 1));
        p.setBrush(s.surfaceContainer);
        // Half a pixel inwards keeps the one-pixel outline whole inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
    // The block above has ended its painter by now, because a widget takes only one active painter
    // at a time.
    paintFocusRing();
}
