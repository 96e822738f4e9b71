#pragma once

#include "core/config/server_config_notifier.h"
#include "support/await_task.h"
#include "support/fake_vault_server.h"
#include "support/seeded_vault_notifier.h"
#include "support/test_storage.h"

#include <memory>

// A container whose server configuration points at a fake server (loaded before the test goes
// on), with a loaded vault and, unless told otherwise, the stored token the server accepts.
struct AccountCheckFixture
{
    TestStorage storage;
    FakeVaultServer server;
    std::unique_ptr<ProviderContainer> container;

    explicit AccountCheckFixture(std::optional<ServerVaultStateLoaded> vault, bool signedIn = true,
                                 std::optional<QString> baseUrl = std::nullopt, std::vector<Override> extra = {})
    {
        server.start();
        awaitTask(storage.storage->saveServerConfig(baseUrl.value_or(server.baseUrl()), QString()));
        if (signedIn)
            awaitTask(storage.storage->saveTokens(QStringLiteral("access-0"), QStringLiteral("refresh-0")));
        extra.push_back(secureStorageProvider.overrideWithValue(storage.storage));
        extra.push_back(seededServerVaultNotifier(std::move(vault)));
        container = std::make_unique<ProviderContainer>(withFeatureWiring(std::move(extra)));
        awaitTask(container->future(serverConfigProvider));
    }
};
