#pragma once

#include "features/export/data/export_save_dialog.h"

// The platform's save dialog, titled "Save export" in the active window's language, without a file
// filter; awaited without a nested event loop.
class QtExportSaveDialog : public ExportSaveDialog
{
public:
    QCoro::Task<std::optional<QString>> chooseTarget(QString proposedFileName) override;
};
