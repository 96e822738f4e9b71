#pragma once

#include "features/server_vault/data/offline_store/cache_owner.h"
#include "features/vault/domain/vault_collection.h"
#include "features/vault/domain/vault_folder.h"
#include "features/vault/domain/vault_item_shell.h"

#include <QList>
#include <QStringList>

#include <exception>

// What a sync gives the vault state: decrypted folder and collection names and the list-level
// view of every item, in the answer's order. isOffline marks a result built from the local cache,
// and offlineReason says why the server's answer could not be had.
// notices are the codes of what the user should hear of the sync (catalogue texts): an answer
// that was not the server's, queued writes lost with a damaged cache.
struct SyncResult
{
    QList<VaultCollection> collections;
    QList<VaultFolder> folders;
    bool isOffline = false;
    std::exception_ptr offlineReason;
    QList<VaultItemShell> shells;
    QStringList notices;
    // The account the sync ran for, taken as it started.
    CacheOwner owner;
};
