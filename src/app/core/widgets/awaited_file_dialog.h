#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;

// The platform's file dialog, opened without a nested event loop and awaited: the path the user
// chose, nothing when the dialog is cancelled or goes with its parent before an answer.
struct FileChoice
{
    enum class Purpose {
        Open, // one existing file
        Save, // a file to write, existing or not
    };
    Purpose purpose = Purpose::Open;
    QString title;
    // The file name proposed in the working directory; empty for none.
    QString proposedName;
    // Name filters as QFileDialog takes them ("*.csv"); empty for any file.
    QString filter;
};

// `parent` may be null: the dialog then stands on its own, modal to the whole application. The
// dialog's buttons and labels are the catalogue's, in the language of the parent's window (else
// of the application's): Qt's own translations lack some languages (it has Brazilian Portuguese
// only).
QCoro::Task<std::optional<QString>> awaitFileChoice(QWidget *parent, FileChoice choice);
