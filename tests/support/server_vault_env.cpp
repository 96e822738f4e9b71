/*
 * Builds the surroundings a server vault needs in tests: a fake server with a fixture as its sync
 * answer, signed-in storage, an encrypted cache and a crypto service that already has its master
 * key. start() must have succeeded before newServerVault() or newParts() is called, since both
 * build on what it made. The first gives a whole vault, the second its separate parts for tests
 * that drive them one by one.
 */
#include "support/server_vault_env.h"

#include "support/offline_services.h"

#include "features/server_vault/data/vault_api_client.h"
#include "features/server_vault/data/vault_decryptor.h"
#include "features/server_vault/data/vault_item_writer.h"
#include "features/server_vault/data/server_vault.h"
#include "features/server_vault/data/server_vault_sync.h"
#include "platform/preferences/preferences_store.h"
#include "support/await_task.h"

#include <QFile>
#include <QJsonDocument>

QByteArray ServerVaultEnv::fixture(const QString &name)
{
    QFile file(QStringLiteral(OLVARIN_TEST_DATA_DIR "/sync/") + name);
    // A missing fixture ends the test program at once instead of letting it run on with empty
    // data.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

QJsonObject ServerVaultEnv::fixtureObject(const QString &name)
{
    return QJsonDocument::fromJson(fixture(name)).object();
}

bool ServerVaultEnv::start(const QString &dataDir)
{
    // Set for the whole process and before anything is created; stop() does not set it back.
    qputenv("XDG_DATA_HOME", dataDir.toUtf8());
    server = std::make_unique<FakeVaultServer>();
    if (!server->start())
        return false;
    server->setSyncAnswer(fixture("sync_camel.json"));
    keychain = std::make_shared<InMemoryKeychain>();
    auto preferences = std::make_shared<PreferencesStore>(dataDir + "/prefs.ini");
    pointOutsideServicesAtClosedPort(*preferences);
    storage = std::make_shared<SecureStorageService>(preferences, keychain);
    awaitTask(storage->saveTokens("access-0", "refresh-0"));
    dbCrypto = awaitTask(buildDbCryptoService(*storage));
    cache = std::make_unique<VaultCacheService>(*dbCrypto);
    crypto = std::make_unique<VaultCryptoService>();
    // The key comes straight from the fixture, so no password has to be derived here.
    crypto->setMasterKey(SecureBytes::fromByteArray(
        QByteArray::fromBase64(fixtureObject("keys.json")["masterKey"].toString().toLatin1())));
    workers = std::make_unique<CountingWorkerRunner>();
    return true;
}

bool ServerVaultEnv::start(const QString &dataDir, const QString &storeKey)
{
    if (!start(dataDir))
        return false;
    awaitTask(storage->saveDbKey(storeKey));
    // The cache was made on the old dbCrypto, so it goes first; both are then built again with the
    // key just saved.
    cache.reset();
    dbCrypto = awaitTask(buildDbCryptoService(*storage));
    cache = std::make_unique<VaultCacheService>(*dbCrypto);
    return true;
}

std::unique_ptr<ServerVault> ServerVaultEnv::newServerVault(const QString &serverAddress) const
{
    // An empty address means the fake server. The address is fixed at this point, as the lambda
    // keeps its own copy of the config.
    const ServerConfig config(serverAddress.isEmpty() ? server->baseUrl() : serverAddress, std::nullopt);
    return std::make_unique<ServerVault>([config] { return config; }, *storage, *crypto, *cache, *workers, *workers,
                                         *clock);
}

LooseServerVaultParts::LooseServerVaultParts() = default;
LooseServerVaultParts::LooseServerVaultParts(LooseServerVaultParts &&) noexcept = default;
LooseServerVaultParts &LooseServerVaultParts::operator=(LooseServerVaultParts &&) noexcept = default;

LooseServerVaultParts::~LooseServerVaultParts()
{
    // Each part holds the ones made before it.
    writer.reset();
    sync.reset();
    decryptor.reset();
    api.reset();
}

// The order matters: each part is made from earlier ones. Sync and writer get the same api,
// decryptor and delivery, so they work on one outbox delivery.
LooseServerVaultParts ServerVaultEnv::newParts() const
{
    const ServerConfig config(server->baseUrl(), std::nullopt);
    LooseServerVaultParts parts;
    parts.api = std::make_unique<VaultApiClient>([config] { return config; }, *storage, *cache);
    parts.delivery = std::make_unique<OutboxDelivery>(*parts.api, *cache);
    parts.decryptor = std::make_unique<VaultDecryptor>(*crypto, *workers, *workers);
    parts.sync = std::make_unique<ServerVaultSync>(*parts.api, *storage, *crypto, *cache, *workers, *parts.decryptor,
                                                   *parts.delivery);
    parts.writer = std::make_unique<VaultItemWriter>(*parts.api, *crypto, *cache, *workers, *parts.decryptor,
                                                     *parts.delivery, *clock);
    return parts;
}

// Vaults and parts made here use the cache and the server, so they must be gone before this. The
// storage and crypto service stay.
void ServerVaultEnv::stop()
{
    cache.reset();
    server.reset();
}
