#pragma once

#include <QString>

class QDialog;
class QLabel;
class QLineEdit;
class QVBoxLayout;
class QWidget;

// The pieces of the small sign-in and form dialogs: a fixed-width frame with its heading, field
// labels tied to their fields, and error lines under the fields.
namespace FormDialogParts {

// Gives the dialog its title, width and column layout with the heading as its first row.
QVBoxLayout *frame(QDialog *dialog, const QString &title, int width);
// A label that names (and focuses, by its mnemonic) `buddy`.
QLabel *fieldLabel(QWidget *parent, const QString &text, QWidget *buddy);
// A hidden line in the error colours, shown by setFieldError.
QLabel *errorLine(QWidget *parent, const char *objectName);
// Shows `text` under the field and marks the field as wrong; an empty text clears both.
void setFieldError(QLineEdit *field, QLabel *line, const QString &text);

} // namespace FormDialogParts
