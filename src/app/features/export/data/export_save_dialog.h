#pragma once

#include "platform/state/provider.h"

#include <QString>

#include <optional>

// Where the user wants an export written; nothing when the dialog is cancelled.
class ExportSaveDialog
{
public:
    virtual ~ExportSaveDialog() = default;
    virtual std::optional<QString> chooseTarget(const QString &proposedFileName) = 0;
};

// The platform's save dialog, titled "Save export" in the active window's language, without a file
// filter.
class QtExportSaveDialog : public ExportSaveDialog
{
public:
    std::optional<QString> chooseTarget(const QString &proposedFileName) override;
};

inline const Provider<ExportSaveDialog> exportSaveDialogProvider{
    [](Ref &) -> std::shared_ptr<ExportSaveDialog> { return std::make_shared<QtExportSaveDialog>(); }};
