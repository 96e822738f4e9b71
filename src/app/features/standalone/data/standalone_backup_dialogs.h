#pragma once

#include "platform/state/provider.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

// The file choices of the local vault's file backup; nothing when the user cancels.
class StandaloneBackupDialogs
{
public:
    virtual ~StandaloneBackupDialogs() = default;
    // "Save vault backup", proposing "olvarin_backup.db", ".db" files only.
    virtual QCoro::Task<std::optional<QString>> chooseBackupTarget() = 0;
    // One existing ".db" file.
    virtual QCoro::Task<std::optional<QString>> chooseRestoreSource() = 0;
};

// The platform's file dialogs, awaited without a nested event loop (widgets: defined in
// presentation/qt_backup_dialogs.cpp).
class QtBackupDialogs : public StandaloneBackupDialogs
{
public:
    QCoro::Task<std::optional<QString>> chooseBackupTarget() override;
    QCoro::Task<std::optional<QString>> chooseRestoreSource() override;
};

inline const Provider<StandaloneBackupDialogs> standaloneBackupDialogsProvider{
    [](Ref &) -> std::shared_ptr<StandaloneBackupDialogs> { return std::make_shared<QtBackupDialogs>(); }};
