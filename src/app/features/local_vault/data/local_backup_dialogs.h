#pragma once

#include "foundation/state/not_wired.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

// The file choices of the local vault's file backup; nothing when the user cancels.
class LocalBackupDialogs
{
public:
    virtual ~LocalBackupDialogs() = default;
    // "Save vault backup", proposing "olvarin_backup.db", ".db" files only.
    virtual QCoro::Task<std::optional<QString>> chooseBackupTarget() = 0;
    // One existing ".db" file.
    virtual QCoro::Task<std::optional<QString>> chooseRestoreSource() = 0;
};

// The platform's dialogs are widgets: the application layer supplies them.
inline const Provider<LocalBackupDialogs> localBackupDialogsProvider{
    notWired<LocalBackupDialogs>("localBackupDialogsProvider")};
