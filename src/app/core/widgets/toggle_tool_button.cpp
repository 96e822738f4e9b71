/*
 * Gives a checkable tool button its own accessibility interface. The first button constructed
 * installs a factory for the whole process, and the factory then wraps each ToggleToolButton it is
 * asked about. Name, state and actions are read from the live button, so nothing is stored twice.
 */
#include "core/widgets/toggle_tool_button.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace {

class ToggleToolButtonAccessible : public QAccessibleWidget
{
public:
    explicit ToggleToolButtonAccessible(ToggleToolButton *button) : QAccessibleWidget(button, QAccessible::Button) {}

    QString text(QAccessible::Text t) const override
    {
        // The tooltip stands in only while no accessible name is set.
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return button()->toolTip();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        s.checked = button()->isChecked();
        return s;
    }
    QStringList actionNames() const override
    {
        const QStringList own = button()->isEnabled() ? QStringList{pressAction(), toggleAction()} : QStringList();
        return own + QAccessibleWidget::actionNames();
    }
    void doAction(const QString &actionName) override
    {
        // Press and toggle both end in click(), which flips the checked state and emits clicked,
        // so slots run as for a mouse click. A disabled button ignores both.
        if (actionName != pressAction() && actionName != toggleAction())
            QAccessibleWidget::doAction(actionName);
        else if (button()->isEnabled())
            button()->click();
    }

private:
    ToggleToolButton *button() const { return static_cast<ToggleToolButton *>(widget()); }
};

QAccessibleInterface *toggleToolButtonFactory(const QString &, QObject *object)
{
    if (auto *button = qobject_cast<ToggleToolButton *>(object))
        return new ToggleToolButtonAccessible(button);
    // Null leaves other objects to the remaining factories.
    return nullptr;
}

} // namespace

ToggleToolButton::ToggleToolButton(QWidget *parent) : QToolButton(parent)
{
    // The static's initialiser runs once, however many buttons are made.
    static const bool installed = [] {
        QAccessible::installFactory(toggleToolButtonFactory);
        return true;
    }();
    Q_UNUSED(installed);
    setCheckable(true);
}
