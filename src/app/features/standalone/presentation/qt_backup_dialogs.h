#pragma once

#include "features/standalone/data/standalone_backup_dialogs.h"

// The platform's file dialogs, awaited without a nested event loop.
class QtBackupDialogs : public StandaloneBackupDialogs
{
public:
    QCoro::Task<std::optional<QString>> chooseBackupTarget() override;
    QCoro::Task<std::optional<QString>> chooseRestoreSource() override;
};
