#include "core/widgets/tooltip_names.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QPointer>

namespace {

// Marks a name that came from the tooltip, so that a later tooltip may replace it while a name
// set on purpose stays.
constexpr char kNamedByTooltip[] = "olvarinNamedByTooltip";

class TooltipNames : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::ToolTipChange) {
            if (auto *button = qobject_cast<QAbstractButton *>(watched))
                name(button);
        }
        return false;
    }

private:
    static void name(QAbstractButton *button)
    {
        if (!button->text().isEmpty())
            return;
        const QString ownName = button->accessibleName();
        if (!ownName.isEmpty() && button->property(kNamedByTooltip).toString() != ownName)
            return;
        button->setAccessibleName(button->toolTip());
        button->setProperty(kNamedByTooltip, button->toolTip());
    }
};

} // namespace

void nameIconButtonsByTooltip(QApplication *app)
{
    static QPointer<TooltipNames> installed;
    if (installed)
        return;
    installed = new TooltipNames(app);
    app->installEventFilter(installed);
}
