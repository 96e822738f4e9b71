#pragma once

#include "features/export/data/export_save_dialog.h"
#include "features/local_vault/data/local_backup_dialogs.h"

#include <functional>
#include <optional>

// The file dialogs of the export and of the local vault's backup, answered with what the test put
// here instead of waiting for a person; nothing means cancelled.

class ScriptedExportDialog : public ExportSaveDialog
{
public:
    QCoro::Task<std::optional<QString>> chooseTarget(QString proposedFileName) override
    {
        proposed = proposedFileName;
        if (onAsk)
            onAsk();
        co_return target;
    }
    std::optional<QString> target;
    QString proposed;
    std::function<void()> onAsk;
};

class ScriptedBackupDialogs : public LocalBackupDialogs
{
public:
    QCoro::Task<std::optional<QString>> chooseBackupTarget() override { co_return target; }
    QCoro::Task<std::optional<QString>> chooseRestoreSource() override { co_return source; }

    std::optional<QString> target;
    std::optional<QString> source;
};
