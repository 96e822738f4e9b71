#pragma once

#include "features/vault/domain/vault_item.h"

#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

// The server vault's full items, decrypted from the records of the last sync.
class ServerVaultDecrypting
{
public:
    virtual ~ServerVaultDecrypting() = default;

    // Decrypts the full items of the given ids in chunks and reports each one it could produce.
    // The item reported is the one the decryption keeps: holders share it rather than copy it.
    virtual QCoro::Task<void> backgroundDecryptBatch(
        QStringList ids, std::function<void(const QString &, const std::shared_ptr<const VaultItem> &)> onItem) = 0;

    // The full item of the last sync, or absent (not listed, or not decryptable).
    virtual QCoro::Task<std::optional<VaultItem>> decryptFull(QString id) = 0;

    // Forgets everything decrypted, at a lock or sign-out; decryption still running stops at its
    // next step and keeps nothing.
    virtual void clearDecrypted() = 0;
};
