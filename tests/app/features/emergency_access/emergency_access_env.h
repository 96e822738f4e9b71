/*
 * Puts the providers under test in front of a real HTTP client that talks to a local server, so
 * tests judge the app by the requests that arrive. The constructor starts the server, saves the
 * tokens and builds the container from the overrides. A test then calls serve(), and unlock() when
 * a user key is needed, before it reads the notifier from the container and looks at what
 * requestsTo() finds.
 */
#pragma once

// A root container for the emergency-access tests: a local server, a settings store (signed in
// unless asked otherwise), a vault key holder and a fake clock.

#include "../../core/crypto/crypto_test_vectors.h"
#include "core/crypto/vault_crypto_service.h"
#include "core/network/http_client_provider.h"
#include "core/storage/secure_storage_service.h"
#include "foundation/state/state.h"
#include "support/await_task.h"
#include "support/fake_clock.h"
#include "support/test_http_server.h"
#include "support/test_storage.h"

#include <QJsonArray>
#include <QJsonObject>

// The container is declared last so that it is destroyed first, while the server and the store
// that its providers use still exist.
struct EmergencyAccessEnv
{
    TestHttpServer server;
    TestStorage store;
    std::shared_ptr<VaultCryptoService> crypto = std::make_shared<VaultCryptoService>();
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::unique_ptr<ProviderContainer> container;

    // `extra` adds overrides for the providers a test needs beyond these.
    explicit EmergencyAccessEnv(bool signedIn = true, std::vector<Override> extra = {})
    {
        server.listen();
        // Tests expect this access token back as "Bearer token-1" in the Authorization header.
        if (signedIn)
            awaitTask(store.storage->saveTokens(QStringLiteral("token-1"), QStringLiteral("refresh-1")));
        HttpClientOptions options;
        options.baseUrl = server.baseUrl();
        extra.push_back(secureStorageProvider.overrideWithValue(store.storage));
        extra.push_back(httpClientProvider.overrideWithValue(HttpClient::create(options)));
        extra.push_back(vaultCryptoServiceProvider.overrideWithValue(crypto));
        extra.push_back(clockProvider.overrideWithValue(clock));
        container = std::make_unique<ProviderContainer>(withFeatureWiring(std::move(extra)));
    }

    void unlock()
    {
        // The master key goes in first: unlockVault() opens the protected user key with it.
        // Afterwards the service holds the user key of the same vectors.
        crypto->setMasterKey(SecureBytes::fromByteArray(vectorBytes(cryptoVectors()["masterKey"])));
        awaitTask(crypto->unlockVault(cryptoVectors()["protectedUserKey"].toString()));
    }

    // Answers the list route with these records and every action with the first record.
    void serve(QJsonArray records)
    {
        // The records are captured by value, since the handler runs long after serve() has
        // returned.
        server.setHandler([records](const TestHttpRequest &request) {
            if (request.method == "GET")
                return TestHttpResponse::json(QJsonDocument(QJsonObject{{QStringLiteral("Data"), records}}));
            if (request.method == "DELETE")
                return TestHttpResponse::empty(200);
            // The bare route is the invitation, whose answer wraps the record and adds the token.
            if (request.path == QStringLiteral("/api/emergency-access"))
                return TestHttpResponse::json(QJsonDocument(QJsonObject{
                    {QStringLiteral("Token"), QStringLiteral("invite-token-XYZ")},
                    {QStringLiteral("Access"), records.isEmpty() ? QJsonObject{} : records.first().toObject()}}));
            // Routes such as c1/approve end here and need at least one record.
            return TestHttpResponse::json(QJsonDocument(records.first().toObject()));
        });
    }

    // Filters by method alone, so a count covers all routes since the last clearRequests().
    QList<TestHttpRequest> requestsTo(const QByteArray &method) const
    {
        QList<TestHttpRequest> found;
        for (const TestHttpRequest &request : server.requests())
            if (request.method == method)
                found << request;
        return found;
    }
};

// A contact's RSA public key (SubjectPublicKeyInfo, base64) of 1,024 bits: too short to guard a
// vault key.
inline constexpr char kWeakGranteeKey[] =
    "MIGfMA0GCSqGSIb3DQEBAQUAA4GNADCBiQKBgQCumJxr3ABYQ17pAhbia7b2wRaC0xIN29H19D3voMyvB0cELlcDuPOBJjiYZe6g3pfooFuN2YU0"
    "ry8vdYYh69xLLl4NcHDGdE+LciyHyTnf6rhbZCcglekErr1ul6sjggXAYfGuXWzlW9mZCL6MeRqYtZXIs9gWIzmlX2o9gAyHKQIDAQAB";

// Builds a record as the server sends it. The page shows status 0, 1 and 3 as Invited, Accepted
// and Recovery in progress.
inline QJsonObject contactRecord(const QString &id, int status, const QString &publicKey = {})
{
    QJsonObject record{{QStringLiteral("Id"), id},
                       {QStringLiteral("GranteeName"), QStringLiteral("Ada ") + id},
                       {QStringLiteral("GranteeEmail"), id + QStringLiteral("@example.com")},
                       {QStringLiteral("AccessType"), 0},
                       {QStringLiteral("WaitTimeDays"), 7},
                       {QStringLiteral("Status"), status},
                       {QStringLiteral("HasKeyEnvelope"), false}};
    // The field is left out, not sent empty, for a contact that has no key yet.
    if (!publicKey.isEmpty())
        record.insert(QStringLiteral("GranteePublicKey"), publicKey);
    return record;
}
