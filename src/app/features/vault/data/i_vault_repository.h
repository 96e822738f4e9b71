#pragma once

#include "features/vault/data/sync_result.h"
#include "features/vault/domain/vault_item.h"

#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>
#include <optional>

// The server mode's access to the vault, as the vault notifier uses it.
class IVaultRepository
{
public:
    virtual ~IVaultRepository() = default;

    // Sends the offline write queue, fetches and caches the encrypted vault, unlocks the keys and
    // decrypts names. An unreachable server gives the same result from the cache, marked offline.
    // Fails with "not_authenticated", "no_cache", "sync_no_profile_key", an HTTP failure or a
    // reading failure of the answer.
    virtual QCoro::Task<SyncResult> sync() = 0;

    // Decrypts the full items of the given ids in chunks and reports each one it could produce.
    virtual QCoro::Task<void> backgroundDecryptBatch(
        QStringList ids, std::function<void(const QString &, const VaultItem &)> onItem) = 0;

    // The full item of the last sync, or absent (not listed, or not decryptable).
    virtual QCoro::Task<std::optional<VaultItem>> decryptFull(QString id) = 0;
};
