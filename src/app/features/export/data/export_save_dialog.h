#pragma once

#include "platform/state/provider.h"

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

// The platform's save dialog, titled "Save export" in the active window's language, without a file
// filter; awaited without a nested event loop.
class QtExportSaveDialog : public ExportSaveDialog
{
public:
    QCoro::Task<std::optional<QString>> chooseTarget(QString proposedFileName) override;
};

inline const Provider<ExportSaveDialog> exportSaveDialogProvider{
    [](Ref &) -> std::shared_ptr<ExportSaveDialog> { return std::make_shared<QtExportSaveDialog>(); }};
