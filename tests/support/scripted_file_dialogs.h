#pragma once

#include "features/export/data/export_save_dialog.h"
#include "features/standalone/data/standalone_backup_dialogs.h"

#include <functional>
#include <optional>

// The file dialogs of the export and of the local vault's backup, answered with what the test put
// here instead of waiting for a person; nothing means cancelled.

class ScriptedExportDialog : public ExportSaveDialog
{
public:
    std::optional<QString> chooseTarget(const QString &proposedFileName) override
    {
        proposed = proposedFileName;
        if (onAsk)
            onAsk();
        return target;
    }
    std::optional<QString> target;
    QString proposed;
    std::function<void()> onAsk;
};

class ScriptedBackupDialogs : public StandaloneBackupDialogs
{
public:
    std::optional<QString> chooseBackupTarget() override { return target; }
    std::optional<QString> chooseRestoreSource() override { return source; }

    std::optional<QString> target;
    std::optional<QString> source;
};
