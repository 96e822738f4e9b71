/*
 * Builds a dialog with a column of buttons, one for each option, and opens it. The call returns
 * before the user has answered; the answer arrives through the callback, and closing the dialog
 * without a choice calls nothing.
 */
#include "core/widgets/choice_dialog.h"

#include "core/theme/app_theme.h"
#include "core/widgets/small_dialog.h"
#include "core/widgets/svg_icon.h"
#include "core/theme/shapes.h"

#include <QDialog>
#include <QPushButton>
#include <QVBoxLayout>

namespace SmallDialogs {

QDialog *choose(QWidget *parent, const QString &title, const QList<Choice> &options,
                std::function<void(int, QDialog *)> onChoice, bool closeOnChoice)
{
    QVBoxLayout *layout = nullptr;
    // frame hands back the dialog's layout through its last argument; the rows are added to it.
    QDialog *dialog = frame(parent, title, layout);
    const ColorScheme s = AppTheme::scheme();
    for (int i = 0; i < options.size(); ++i) {
        QPushButton *b = button(dialog, options[i].label, "text");
        b->setObjectName(QStringLiteral("choice%1").arg(i));
        Shapes::setShape(b, Shapes::kChoiceRow);
        if (!options[i].icon.isEmpty())
            b->setIcon(SvgIcon::icon(options[i].icon, s.onSurfaceVariant, 20));
        layout->addWidget(b);
        // The handler keeps its own copies of the callback and the index, since it runs after
        // choose has returned. Accepting comes first, so the callback starts with the dialog
        // already closed; with closeOnChoice false it gets the open dialog and closes it itself.
        QObject::connect(b, &QPushButton::clicked, dialog, [dialog, onChoice, i, closeOnChoice] {
            if (closeOnChoice)
                dialog->accept();
            onChoice(i, dialog);
        });
    }
    dialog->open();
    return dialog;
}

} // namespace SmallDialogs
