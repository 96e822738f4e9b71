#pragma once

#include <qcoro/qcorotask.h>

class QDialog;

// Opens the dialog unless it is shown already (window-modal, without a nested event loop) and resumes once it is finished,
// with its result code; QDialog::Rejected when it is destroyed before (its parent went away), or is null already.
// The caller resumes on a later turn of the event loop, so the dialog may be deleted meanwhile: hold it in a QPointer
// and read it only while that is set.
QCoro::Task<int> awaitDialog(QDialog *dialog);
