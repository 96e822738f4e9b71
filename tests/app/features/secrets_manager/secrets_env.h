/*
 * Sets up what the secrets-manager repository and its notifiers need to talk to a test server. The
 * two flags leave out the tokens or the keys, which gives the signed-out and the locked state.
 * Tests script `server`, act through repository() or the container's notifiers, and use encrypt()
 * to make answers that the same keys can read.
 */
#pragma once

// A root container for the secrets-manager tests: a local server, a signed-in settings store,
// an unlocked vault key holder (the crypto test vectors' keys) and a fake clock.

#include "../../core/crypto/crypto_test_vectors.h"
#include "core/network/http_client_provider.h"
#include "features/secrets_manager/domain/secrets_notifiers.h"
#include "support/fake_clock.h"
#include "support/test_http_server.h"
#include "support/test_storage.h"

#include <QJsonArray>

struct SecretsEnv
{
    TestHttpServer server;
    TestStorage store;
    std::shared_ptr<VaultCryptoService> crypto = std::make_shared<VaultCryptoService>();
    std::unique_ptr<ProviderContainer> container;

    // The server has to listen before its base URL is read for the HTTP client.
    explicit SecretsEnv(bool signedIn = true, bool unlocked = true, std::vector<Override> extra = {})
    {
        server.listen();
        if (signedIn)
            awaitTask(store.storage->saveTokens(QStringLiteral("token-1"), QStringLiteral("refresh-1")));
        if (unlocked) {
            // The master key goes in first, since unlockVault() gets only the protected user key
            // and needs the master key to open it.
            crypto->setMasterKey(SecureBytes::fromByteArray(vectorBytes(cryptoVectors()["masterKey"])));
            awaitTask(crypto->unlockVault(cryptoVectors()["protectedUserKey"].toString()));
        }
        HttpClientOptions options;
        options.baseUrl = server.baseUrl();
        extra.push_back(secureStorageProvider.overrideWithValue(store.storage));
        extra.push_back(httpClientProvider.overrideWithValue(HttpClient::create(options)));
        extra.push_back(vaultCryptoServiceProvider.overrideWithValue(crypto));
        // `crypto` is shared with the container, so clearing its keys later also locks the
        // repository.
        container = std::make_unique<ProviderContainer>(withFeatureWiring(std::move(extra)));
    }

    SecretsRepository &repository() { return container->read(secretsRepositoryProvider); }
    QString encrypt(const QString &plain) { return awaitTask(crypto->encryptString(plain)); }
};
