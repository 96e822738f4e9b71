#pragma once

#include "foundation/state/not_wired.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

// Where the user wants an export written; nothing when the dialog is cancelled.
class ExportSaveDialog
{
public:
    virtual ~ExportSaveDialog() = default;
    virtual QCoro::Task<std::optional<QString>> chooseTarget(QString proposedFileName) = 0;
};

// The platform's dialog is a widget: the application layer supplies it.
inline const Provider<ExportSaveDialog> exportSaveDialogProvider{
    notWired<ExportSaveDialog>("exportSaveDialogProvider")};
