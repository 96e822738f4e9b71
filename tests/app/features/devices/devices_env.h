/*
 * Sets up everything a device test needs in one constructor, which blocks on each asynchronous
 * step, so the container is ready for use as soon as the object exists. The helper below it builds
 * device entries in JSON for a test to serve or compare.
 */
#pragma once

// A root container for the device tests: the fake server behind the shared client, a settings
// store (signed in, with a device identifier, unless asked otherwise), the sync cache's key, and
// no vault behind the lock.

#include "core/network/http_client_provider.h"
#include "core/storage/db_crypto_service.h"
#include "core/storage/secure_storage_service.h"
#include "features/auth/domain/account_vault.h"
#include "foundation/state/state.h"
#include "support/await_task.h"
#include "support/fake_vault_server.h"
#include "support/test_storage.h"

#include <QJsonObject>

inline const QString kThisDevice = QStringLiteral("3f0c2a9e-1b7d-4c55-9d1e-0a2b3c4d5e6f");

struct DevicesEnv
{
    // Members are destroyed in reverse order, so the container goes first, while the server and
    // the stores its overrides rely on are still alive.
    FakeVaultServer server;
    TestStorage store;
    std::shared_ptr<DbCryptoService> cacheCrypto = std::make_shared<DbCryptoService>();
    std::unique_ptr<ProviderContainer> container;

    explicit DevicesEnv(bool signedIn = true, bool withIdentifier = true, std::optional<QString> baseUrl = std::nullopt)
    {
        // Has to come before the client options are filled in, because they take the server's
        // address.
        server.start();
        if (signedIn)
            awaitTask(store.storage->saveTokens(QStringLiteral("access-0"), QStringLiteral("refresh-0")));
        if (withIdentifier)
            awaitTask(store.storage->saveDeviceIdentifier(kThisDevice));
        // Finished before the container is built, so whoever reads the provider gets a service
        // that is already initialised.
        awaitTask(cacheCrypto->init(*store.storage));
        HttpClientOptions options;
        options.baseUrl = baseUrl.value_or(server.baseUrl());
        options.connectTimeoutMs = 2000;
        options.receiveTimeoutMs = 2000;
        container = std::make_unique<ProviderContainer>(withFeatureWiring(
            std::vector<Override>{secureStorageProvider.overrideWithValue(store.storage),
                                  httpClientProvider.overrideWithValue(HttpClient::create(options)),
                                  dbCryptoServiceProvider.overrideWithValue(cacheCrypto),
                                  accountVaultProvider.overrideWithValue(std::make_shared<NoAccountVault>())}));
    }
};

// The identifier is derived from the id, so "7" gives "ident-7" and never equals kThisDevice. The
// current flag alone marks a record as this device.
inline QJsonObject deviceRecord(const QString &id, int type = 10, bool current = false)
{
    return QJsonObject{{"id", id},
                       {"name", QStringLiteral("Device ") + id},
                       {"type", type},
                       {"deviceIdentifier", QStringLiteral("ident-") + id},
                       {"lastSeenAt", "2024-03-07T09:05:00Z"},
                       {"isCurrent", current}};
}
