#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class QWidget;

// Asks before a destructive action: the title, the message, "Cancel" and the action's button in
// the error colours. True only for the action's button; Escape or closing the window is a no.
bool confirmDestructive(QWidget *parent, const QString &title, const QString &message, const QString &confirmText,
                        const QString &dialogName);

namespace SmallDialogs {

// Asks without blocking: the text and two buttons, the confirming one in the error colours when
// `destructive`. Only that button calls onYes.
QDialog *confirm(QWidget *parent, const QString &title, const QString &text, const QString &cancelText,
                 const QString &confirmText, bool destructive, std::function<void()> onYes);

} // namespace SmallDialogs
