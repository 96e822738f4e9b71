#pragma once

// What a benchmark of the server mode's vault works with: the fake server answering
// from a thread of its own (so that only the client's side is timed) with a given sync answer, a
// settings store with the tokens it accepts, and a fresh offline store in throwaway data and
// settings directories. Header only: each benchmark is one source file.

#include "core/config/server_config.h"
#include "core/crypto/vault_crypto_service.h"
#include "core/storage/db_crypto_service.h"
#include "core/storage/secure_storage_service.h"
#include "features/server_vault/data/offline_store/vault_cache_service.h"
#include "features/server_vault/data/server_vault.h"
#include "foundation/worker/worker_runner.h"
#include "platform/preferences/preferences_store.h"
#include "support/await_task.h"
#include "support/fake_vault_server.h"
#include "support/in_memory_keychain.h"
#include "platform/clock/clock.h"

#include <QTemporaryDir>

#include <memory>
#include <optional>

// As in the app, one thread reads every answer for the whole process.
inline WorkerRunner &benchAnswerWorkers()
{
    static auto *const runner = new DedicatedThreadWorkerRunner;
    return *runner;
}

struct BenchServerServices
{
    QTemporaryDir home;
    ThreadedFakeVaultServer server;
    std::shared_ptr<InMemoryKeychain> keychain = std::make_shared<InMemoryKeychain>();
    std::shared_ptr<SecureStorageService> storage;
    std::shared_ptr<DbCryptoService> dbCrypto;
    std::shared_ptr<VaultCacheService> cache;
    VaultCryptoService crypto;
    ThreadPoolWorkerRunner workers;
    SystemClock clock;
    std::optional<ServerConfig> config;

    explicit BenchServerServices(const QByteArray &syncAnswer)
    {
        qputenv("XDG_DATA_HOME", home.filePath("data").toUtf8());
        qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
        server.start();
        server.onServer([syncAnswer](FakeVaultServer &s) { s.setSyncAnswer(syncAnswer); });
        storage = std::make_shared<SecureStorageService>(std::make_shared<PreferencesStore>(home.filePath("prefs.ini")),
                                                         keychain);
        awaitTask(storage->saveTokens("access-0", "refresh-0"));
        dbCrypto = awaitTask(buildDbCryptoService(*storage));
        cache = std::make_shared<VaultCacheService>(*dbCrypto);
        config = ServerConfig(server.baseUrl(), std::nullopt);
    }

    // A new server vault over these services, its caches empty, with the vault's master key.
    std::unique_ptr<ServerVault> newServerVault(const QByteArray &masterKey)
    {
        crypto.setMasterKey(SecureBytes::fromByteArray(masterKey));
        return std::make_unique<ServerVault>([this] { return config; }, *storage, crypto, *cache, workers,
                                             benchAnswerWorkers(), clock);
    }
};
