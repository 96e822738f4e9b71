#pragma once

#include "core/crypto/vault_crypto_service.h"
#include "core/storage/db_crypto_service.h"
#include "core/storage/secure_storage_service.h"
#include "core/storage/vault_cache_service.h"
#include "foundation/worker/worker_runner.h"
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
class ServerVaultRepository;
class ServerVaultSync;

// A repository's task against the fake server, awaited with room for a loaded machine.
template<typename T>
T await(QCoro::Task<T> &&task)
{
    return awaitTask(std::move(task));
}

// The parts of a repository over the same services, each to be tested on its own.
struct VaultRepositoryParts
{
    std::unique_ptr<VaultApiClient> api;
    std::unique_ptr<OutboxDelivery> delivery;
    std::unique_ptr<VaultDecryptor> decryptor;
    std::unique_ptr<ServerVaultSync> store;
    std::unique_ptr<VaultItemWriter> writer;

    VaultRepositoryParts();
    VaultRepositoryParts(VaultRepositoryParts &&) noexcept;
    VaultRepositoryParts &operator=(VaultRepositoryParts &&) noexcept;
    ~VaultRepositoryParts();
};

// What a vault repository works with in a test: the fake server answering the Python-made vault
// of tests/data/sync, a settings store holding the tokens "access-0" and "refresh-0", the sync
// cache in a data directory of its own, and the crypto service holding the vault's master key.
struct VaultRepositoryEnv
{
    std::unique_ptr<FakeVaultServer> server;
    std::shared_ptr<InMemoryKeychain> keychain;
    std::shared_ptr<SecureStorageService> storage;
    std::shared_ptr<DbCryptoService> dbCrypto;
    std::unique_ptr<VaultCacheService> cache;
    std::unique_ptr<VaultCryptoService> crypto;
    std::unique_ptr<CountingWorkerRunner> workers;

    // `dataDir` becomes XDG_DATA_HOME; false when the server does not start.
    bool start(const QString &dataDir);
    void stop();

    // A new repository over these services, with the fake server as its configured server.
    // `serverAddress`: another spelling of the fake server's address to configure instead.
    std::unique_ptr<ServerVaultRepository> newRepository(const QString &serverAddress = QString()) const;
    // Its parts, without the repository around them.
    VaultRepositoryParts newParts() const;

    // A file of tests/data/sync ("../item_keys/…" for the items of other clients).
    static QByteArray fixture(const QString &name);
    static QJsonObject fixtureObject(const QString &name);
};
