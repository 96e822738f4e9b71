#pragma once

#include <QString>

class QWidget;

// Asks before a destructive action: the title, the message, "Cancel" and the action's button in
// the error colours. True only for the action's button; Escape or closing the window is a no.
bool confirmDestructive(QWidget *parent, const QString &title, const QString &message, const QString &confirmText,
                        const QString &dialogName);
