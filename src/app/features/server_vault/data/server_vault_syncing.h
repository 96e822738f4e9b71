#pragma once

#include "features/server_vault/data/sync_result.h"
#include "features/vault/domain/refused_write.h"

#include <QList>

#include <QCoroTask>

// The server vault's sync, and the offline changes the server refused when it was delivered.
class ServerVaultSyncing
{
public:
    virtual ~ServerVaultSyncing() = default;

    // Sends the offline write queue, fetches and caches the encrypted vault, unlocks the keys and
    // decrypts names. An unreachable server gives the same result from the cache, marked offline.
    // Offline changes of the account that were lost before they were sent, and damage found at an
    // earlier start, come back as notices. Fails with "not_authenticated", "no_cache",
    // "sync_no_profile_key", an HTTP failure or a reading failure of the answer.
    virtual QCoro::Task<SyncResult> sync() = 0;

    // Offline changes the server refused when the queue was delivered, oldest first; they stay
    // until kept as a new item (which needs the server) or dropped.
    virtual QCoro::Task<QList<RefusedWrite>> refusedWrites() = 0;
    virtual QCoro::Task<void> keepRefusedAsNew(qint64 id) = 0;
    virtual QCoro::Task<void> discardRefused(qint64 id) = 0;
};
