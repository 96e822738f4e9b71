#pragma once

#include "features/standalone/data/standalone_backup_dialogs.h"

// Answers the file dialogs with what the test put here; nothing means cancelled.
class ScriptedBackupDialogs : public StandaloneBackupDialogs
{
public:
    std::optional<QString> chooseBackupTarget() override { return target; }
    std::optional<QString> chooseRestoreSource() override { return source; }

    std::optional<QString> target;
    std::optional<QString> source;
};
