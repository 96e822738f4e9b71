#pragma once

#include <QString>

class QDialog;
class QPushButton;
class QVBoxLayout;
class QWidget;

// The frame of the small dialogs shared by the pages (confirm, choose, askText): they open
// without blocking and call back only on the confirming choice; closing them any other way
// answers no.
namespace SmallDialogs {

// A dialog deleted on close, with its title as the first row of the returned column.
QDialog *frame(QWidget *parent, const QString &title, QVBoxLayout *&layout);
// A button in the theme's `variant` ("text", "filled" or "danger") that does not become the
// default button when it takes the focus.
QPushButton *button(QWidget *parent, const QString &text, const char *variant);

} // namespace SmallDialogs
