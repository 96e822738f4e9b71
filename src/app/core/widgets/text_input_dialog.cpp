/*
 * Builds a modal question with one line edit and gives the answer through a callback, while the
 * call itself returns at once. The confirm button and the Return key share one submit path;
 * cancelling closes the dialog without a callback.
 */
#include "core/widgets/text_input_dialog.h"

#include "core/theme/app_theme.h"
#include "core/theme/color_roles.h"
#include "core/widgets/small_dialog.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace SmallDialogs {

QDialog *askText(QWidget *parent, const QString &title, const QString &label, const QString &initial,
                 const QString &cancelText, const QString &okText, std::function<void(QString)> onOk)
{
    QVBoxLayout *layout = nullptr;
    QDialog *dialog = frame(parent, title, layout);
    auto *caption = new QLabel(label, dialog);
    ColorRoles::setRole(caption, ColorRoles::kMuted);
    layout->addWidget(caption);
    auto *field = new QLineEdit(initial, dialog);
    field->setObjectName(QStringLiteral("field"));
    layout->addWidget(field);
    auto *row = new QHBoxLayout;
    row->addStretch();
    QPushButton *cancel = button(dialog, cancelText, "text");
    cancel->setObjectName(QStringLiteral("cancel"));
    QPushButton *ok = button(dialog, okText, "filled");
    ok->setObjectName(QStringLiteral("confirm"));
    row->addWidget(cancel);
    row->addWidget(ok);
    layout->addLayout(row);
    // The lambda holds its own copy of onOk, since it runs after askText has returned. Trimming
    // comes before the test, so "  Work " is handed over as "Work", while three spaces count as
    // empty.
    const auto submit = [dialog, field, onOk] {
        const QString value = field->text().trimmed();
        if (value.isEmpty())
            return;
        // The text was copied out above, so the callback does not depend on the field once the
        // dialog has closed.
        dialog->accept();
        onOk(value);
    };
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(ok, &QPushButton::clicked, dialog, submit);
    QObject::connect(field, &QLineEdit::returnPressed, dialog, submit);
    dialog->open();
    field->setFocus();
    return dialog;
}

} // namespace SmallDialogs
