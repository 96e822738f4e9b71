#pragma once

#include <QDialog>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

class QWidget;

// Asks before a destructive action: the title, the message, "Cancel" and the action's button in
// the error colours, window-modal over the parent without a nested event loop. True only for the
// action's button; Escape, closing the window or the parent going away (a lock) is a no. The
// caller resumes later: it checks that it still exists before it goes on.
QCoro::Task<bool> confirmDestructive(QWidget *parent, QString title, QString message, QString confirmText,
                                     QString dialogName);

namespace SmallDialogs {

// Asks without blocking: the text and two buttons, the confirming one in the error colours when
// `destructive`. Only that button calls onYes.
QDialog *confirm(QWidget *parent, const QString &title, const QString &text, const QString &cancelText,
                 const QString &confirmText, bool destructive, std::function<void()> onYes);

} // namespace SmallDialogs
