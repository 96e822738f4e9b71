/*
 * Appends a right-aligned row with a cancelling and an accepting button to a dialog's layout and
 * wires both to the dialog's result. The row goes to the layout's current end, so the form's
 * fields are added before the call. The dialog owns both buttons; the returned pointer lets the
 * caller adjust the accepting one.
 */
#include "core/widgets/dialog_buttons.h"

#include "core/theme/app_theme.h"

#include <QBoxLayout>
#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>

QPushButton *addDialogButtons(QDialog *dialog, QBoxLayout *layout, const QString &cancelText, const QString &cancelName,
                              const QString &acceptText, const QString &acceptName)
{
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(cancelText, dialog);
    cancel->setObjectName(cancelName);
    cancel->setAccessibleName(cancelText);
    cancel->setProperty(AppTheme::kVariantProperty, QStringLiteral("text"));
    // Cancel gives up auto-default, so that it does not take over Enter from the accepting button
    // when it has the focus.
    cancel->setAutoDefault(false);
    buttons->addWidget(cancel);
    auto *accept = new QPushButton(acceptText, dialog);
    accept->setObjectName(acceptName);
    accept->setAccessibleName(acceptText);
    accept->setDefault(true);
    buttons->addWidget(accept);
    layout->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(accept, &QPushButton::clicked, dialog, &QDialog::accept);
    return accept;
}
