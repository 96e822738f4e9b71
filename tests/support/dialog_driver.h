#pragma once

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QTimer>

#include <functional>

// Runs `act` on the next visible modal dialog of that object name (any name when empty) once it
// is shown and has become the active window, as a user meets it: the focus its code gives a field
// only shows once the window is active, which on a busy machine comes some turns after the show.
// The code under test waits in the dialog's own event loop meanwhile.
inline void whenDialogShows(const QString &objectName, std::function<void(QDialog *)> act)
{
    auto *poll = new QTimer;
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, objectName, act] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *dialog = qobject_cast<QDialog *>(widget);
            if (dialog && dialog->isVisible() && dialog->isActiveWindow()
                && (objectName.isEmpty() || dialog->objectName() == objectName)) {
                poll->stop();
                poll->deleteLater();
                act(dialog);
                return;
            }
        }
    });
    poll->start();
}

// Presses Escape in `dialog` as a user does: once the dialog is the active window. Before that
// the key meets the shortcuts of the window below it, and a page's own Escape closes the page.
inline void pressEscape(QDialog *dialog)
{
    if (!QTest::qWaitForWindowActive(dialog))
        qWarning("pressEscape: %s did not become the active window", qPrintable(dialog->objectName()));
    QTest::keyClick(dialog, Qt::Key_Escape);
}
