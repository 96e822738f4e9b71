#pragma once

#include "core/crypto/vault_crypto_service.h"
#include "core/storage/db_crypto_service.h"
#include "core/storage/secure_storage_service.h"
#include "features/server_vault/data/offline_store/vault_cache_service.h"
#include "foundation/worker/worker_runner.h"
#include "platform/clock/clock.h"
#include "support/fake_vault_server.h"
#include "support/await_task.h"
#include "support/in_memory_keychain.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <memory>

class OutboxDelivery;
class VaultApiClient;
class VaultDecryptor;
class VaultItemWriter;
class ServerVault;
class ServerVaultSync;

// A server vault's task against the fake server, awaited with room for a loaded machine.
template<typename T>
T await(QCoro::Task<T> &&task)
{
    return awaitTask(std::move(task));
}

// The parts of a server vault over the same services, without the owner around them, each to be
// tested on its own.
struct LooseServerVaultParts
{
    std::unique_ptr<VaultApiClient> api;
    std::unique_ptr<OutboxDelivery> delivery;
    std::unique_ptr<VaultDecryptor> decryptor;
    std::unique_ptr<ServerVaultSync> sync;
    std::unique_ptr<VaultItemWriter> writer;

    LooseServerVaultParts();
    LooseServerVaultParts(LooseServerVaultParts &&) noexcept;
    LooseServerVaultParts &operator=(LooseServerVaultParts &&) noexcept;
    ~LooseServerVaultParts();
};

// What a server vault works with in a test: the fake server answering the Python-made vault
// of tests/data/sync, a settings store holding the tokens "access-0" and "refresh-0", the sync
// cache in a data directory of its own, and the crypto service holding the vault's master key.
struct ServerVaultEnv
{
    std::unique_ptr<FakeVaultServer> server;
    std::shared_ptr<InMemoryKeychain> keychain;
    std::shared_ptr<SecureStorageService> storage;
    std::shared_ptr<DbCryptoService> dbCrypto;
    std::unique_ptr<VaultCacheService> cache;
    std::unique_ptr<VaultCryptoService> crypto;
    std::unique_ptr<CountingWorkerRunner> workers;
    // The writer's clock: the system's, so that what it dates sorts among the server's dates.
    std::shared_ptr<Clock> clock = std::make_shared<SystemClock>();

    // `dataDir` becomes XDG_DATA_HOME; false when the server does not start.
    bool start(const QString &dataDir);
    // The same, with the store's key given: processes started with one key read one store, as
    // two runs of the app do.
    bool start(const QString &dataDir, const QString &storeKey);
    void stop();

    // A new server vault over these services, with the fake server as its configured server.
    // `serverAddress`: another spelling of the fake server's address to configure instead.
    std::unique_ptr<ServerVault> newServerVault(const QString &serverAddress = QString()) const;
    // Its parts, without the owner around them.
    LooseServerVaultParts newParts() const;

    // A file of tests/data/sync ("../item_keys/…" for the items of other clients).
    static QByteArray fixture(const QString &name);
    static QJsonObject fixtureObject(const QString &name);
};
