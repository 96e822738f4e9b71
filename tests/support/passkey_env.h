#pragma once

// A root container for the passkey tests: the fake passkey routes, a settings store (signed in
// unless asked otherwise) and the software authenticator in place of the platform's.

#include "core/network/http_client_provider.h"
#include "core/storage/secure_storage_service.h"
#include "features/webauthn/domain/web_authn_service.h"
#include "foundation/state/state.h"
#include "support/await_task.h"
#include "support/fake_passkey_server.h"
#include "support/software_passkey_authenticator.h"
#include "support/test_storage.h"

struct PasskeyEnv
{
    FakePasskeyServer server;
    TestStorage store;
    std::shared_ptr<SoftwarePasskeyAuthenticator> authenticator = std::make_shared<SoftwarePasskeyAuthenticator>();
    // Declared last, so it is destroyed first, while the server, store and authenticator it was
    // built on still exist.
    std::unique_ptr<ProviderContainer> container;

    explicit PasskeyEnv(bool signedIn = true, std::vector<Override> more = {})
    {
        // The tokens are saved before the container exists, so its first read of the storage
        // already finds them.
        if (signedIn)
            awaitTask(store.storage->saveTokens(QStringLiteral("token-1"), QStringLiteral("refresh-1")));
        HttpClientOptions options;
        options.baseUrl = server.http.baseUrl();
        options.headers = {{"Content-Type", "application/json"}};
        std::vector<Override> overrides{secureStorageProvider.overrideWithValue(store.storage),
                                        httpClientProvider.overrideWithValue(HttpClient::create(options)),
                                        passkeyAuthenticatorProvider.overrideWithValue(authenticator)};
        overrides.insert(overrides.end(), more.begin(), more.end());
        container = std::make_unique<ProviderContainer>(withFeatureWiring(overrides));
    }

    WebAuthnService &service() { return container->read(webAuthnServiceProvider); }
};
