#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;

// The desktop's file dialog where the desktop offers one (through Qt's platform theme), else
// Qt's own, opened without a nested event loop and awaited: the path the user chose, nothing
// when the dialog is cancelled or goes with its parent before an answer.
struct FileChoice
{
    enum class Purpose {
        Open, // one existing file
        Save, // a file to write, existing or not
    };
    // The kind of file asked for: its filter comes first, all files after it.
    enum class Format {
        Any,
        Csv,
        Json,
        VaultBackup,
        KeePass,
    };
    Purpose purpose = Purpose::Open;
    QString title;
    // The file name proposed in the working directory; empty for none.
    QString proposedName;
    Format format = Format::Any;
};

// `parent` may be null: the dialog then stands on its own, modal to the whole application. The
// dialog's buttons, labels and filters are the catalogue's, in the language of the parent's
// window (else of the application's); Qt's own dialog is wide enough for the longer languages'
// column headers and its places, has the application's buttons, and writes each file's size, kind
// and date in that language too.
QCoro::Task<std::optional<QString>> awaitFileChoice(QWidget *parent, FileChoice choice);
