#pragma once

#include "features/local_vault/data/local_backup_dialogs.h"

// The platform's file dialogs, awaited without a nested event loop.
class QtBackupDialogs : public LocalBackupDialogs
{
public:
    QCoro::Task<std::optional<QString>> chooseBackupTarget() override;
    QCoro::Task<std::optional<QString>> chooseRestoreSource() override;
};
