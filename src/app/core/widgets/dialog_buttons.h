#pragma once

#include <QString>

class QBoxLayout;
class QDialog;
class QPushButton;

// The foot of a small form dialog, at the right: a text-style Cancel that rejects it and the
// default button that accepts it, each named for assistive tools by its text. Returns the
// accepting button.
QPushButton *addDialogButtons(QDialog *dialog, QBoxLayout *layout, const QString &cancelText, const QString &cancelName,
                              const QString &acceptText, const QString &acceptName);
