#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The frame of the dialogs that make a value and hand the one chosen back (the password
// generator, the e-mail alias): a heading with a glyph, the dialog's own rows, and at the foot
// Cancel and "use".
namespace ValueChooser {

// Opens the dialog over its parent without blocking, deleted once closed; `onChosen` gets what
// its `chosen` signal gives. Closing it any other way gives nothing.
template<typename Dialog>
Dialog *open(Dialog *dialog, void (Dialog::*chosen)(const QString &), std::function<void(QString)> onChosen)
{
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, chosen, dialog,
                     [onChosen = std::move(onChosen)](const QString &value) { onChosen(value); });
    dialog->QDialog::open();
    return dialog;
}

struct Heading
{
    QVBoxLayout *column;
    QHBoxLayout *line; // room for more at the end of the heading
    QLabel *glyph;
    QLabel *title;
};
// The dialog's column, its first line the glyph in the primary colour and the title
// ("dialogTitle", in the title font of this size), which takes the rest of the line.
Heading heading(QDialog *dialog, const QString &glyph, int titlePixelSize);

struct Foot
{
    QHBoxLayout *line;
    QPushButton *cancel;
    QPushButton *use;
};
// The last line, at the right: a text-style Cancel ("cancel") that rejects the dialog and "use"
// with its check mark; what "use" does is the dialog's.
Foot foot(QDialog *dialog, QVBoxLayout *column);

} // namespace ValueChooser
