/*
 * Drives the sign-in repository against a local HTTP server: prelogin, password sign-in, the
 * second factor, and checking or deriving the master key again from stored values. init() gives
 * each test a fresh store and server with answers that succeed. A test may change m_identity or
 * the stored settings, calls start() to build the container, awaits repository() calls, and then
 * looks at the recorded requests, the settings and keychain, and the crypto service. cleanup()
 * takes the parts down again, the container first.
 */
#include "app/core/network/http_test_helpers.h"
#include "core/config/server_config_notifier.h"
#include "core/crypto/vault_crypto_service.h"
#include "features/auth/data/auth_exceptions.h"
#include "features/auth/data/current_device_display_name.h"
#include "features/auth/data/auth_repository_provider.h"
#include "features/auth/data/vaultwarden_auth_repository.h"
#include "foundation/worker/worker_runner.h"
#include "support/held_worker_runner.h"
#include "support/test_http_server.h"
#include "support/test_storage.h"
#include "test_main/olvarin_test.h"

#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <QElapsedTimer>
#include <QtTest>

namespace {

// Turns the event loop until the code under test hands a job to `runner` (it reads its stored
// values first).
void waitForHeldJob(const HeldWorkerRunner &runner)
{
    // WaitForMoreEvents sleeps until an event arrives instead of spinning. The loop ends only when
    // a job is held, so call this just where the code under test is sure to hand one over.
    while (runner.heldCount() == 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// The third group starts with the version, 4, and the fourth with 8, 9, a or b for the variant.
// Capital letters do not match.
const QRegularExpression kUuidV4(
    QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));

// Empty when the file cannot be opened.
QJsonArray vectors()
{
    QFile file(QStringLiteral(OLVARIN_TEST_DATA_DIR "/auth/kdf_vectors.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).array();
}

// A vector names its derivation fields as the server does, so the whole object can be read as a
// prelogin answer.
PreloginResponse paramsOf(const QJsonObject &vector)
{
    return PreloginResponse::fromJson(vector);
}

// A null key leaves the "Key" field out altogether instead of writing null. The default serves
// tests that store and compare the key; derivesLikeTheIndependentVectors() puts the vector's own
// protected key in its place, because it opens it.
QByteArray tokenAnswer(const char *key = "2.aXY=|Y3Q=|bWFj")
{
    QJsonObject json{
        {"access_token", "access-1"}, {"refresh_token", "refresh-1"}, {"token_type", "Bearer"}, {"expires_in", 3600}};
    if (key)
        json.insert("Key", key);
    return QJsonDocument(json).toJson(QJsonDocument::Compact);
}

// Field names and decoded values of a form body, in the order sent.
QList<QPair<QString, QString>> formFields(const QByteArray &body)
{
    QList<QPair<QString, QString>> fields;
    for (const QByteArray &pair : body.split('&')) {
        const qsizetype eq = pair.indexOf('=');
        // Percent signs are decoded but a plus is left as it is, so the scope "api offline_access"
        // matches only if its space was sent as %20. The cut is at the first equals sign.
        fields.append({QString::fromUtf8(QByteArray::fromPercentEncoding(pair.left(eq))),
                       QString::fromUtf8(QByteArray::fromPercentEncoding(pair.mid(eq + 1)))});
    }
    return fields;
}

// Keeps order and repeats, so comparing the whole list also catches a field that is added, doubled
// or moved.
QStringList names(const QList<QPair<QString, QString>> &fields)
{
    QStringList out;
    for (const auto &field : fields)
        out << field.first;
    return out;
}

// An absent field gives an empty text too; names() is what shows whether a field was sent.
QString value(const QList<QPair<QString, QString>> &fields, const QString &name)
{
    for (const auto &field : fields) {
        if (field.first == name)
            return field.second;
    }
    return {};
}

} // namespace

// The sign-in protocol against a local server, with the real settings store and crypto service.
class TestVaultwardenAuthRepository : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestStorage> m_storage;
    std::unique_ptr<TestHttpServer> m_server;
    std::unique_ptr<ProviderContainer> m_container;
    // Answers each request other than prelogin. The server's handler looks it up at the time of
    // the request, so a test can replace it even after start().
    TestHttpServer::Handler m_identity;

    // The addresses are stored before the container is built, so that the configuration is loaded
    // from them. An empty address leaves its setting unwritten, which is how a test gets a server
    // with no internal address or none at all.
    void start(const QString &internalUrl, const QString &externalUrl = {}, std::vector<Override> overrides = {})
    {
        if (!internalUrl.isEmpty())
            m_storage->setSetting("server_internal_url", internalUrl);
        if (!externalUrl.isEmpty())
            m_storage->setSetting("server_external_url", externalUrl);
        m_container = m_storage->container(std::move(overrides));
        // Waits for the configuration, so the first repository call does not run ahead of it.
        awaitTask(m_container->future(serverConfigProvider));
    }
    AuthRepository &repository() { return m_container->read(authRepositoryProvider); }
    VaultCryptoService &crypto() { return m_container->read(vaultCryptoServiceProvider); }
    // Searches from the end, since prelogin and earlier sign-ins are in the same list. If no token
    // request was sent, the result is an empty request, and unsupportedKdf() relies on that.
    const TestHttpRequest &lastToken() const
    {
        for (qsizetype i = m_server->requests().size() - 1; i >= 0; --i) {
            if (m_server->requests().at(i).path == "/identity/connect/token")
                return m_server->requests().at(i);
        }
        // Static, because the function returns a reference that has to outlive the call.
        static const TestHttpRequest none;
        return none;
    }

private Q_SLOTS:
    // Qt runs this before each test function and each data row, so no row sees another's settings,
    // tokens or requests.
    void init()
    {
        m_storage = std::make_unique<TestStorage>();
        m_server = std::make_unique<TestHttpServer>();
        QVERIFY(m_server->listen());
        m_identity = [](const TestHttpRequest &) { return TestHttpResponse::json(200, tokenAnswer()); };
        // Prelogin has a fixed answer here. A test that needs another one sets a whole new
        // handler, and m_identity is then out of use.
        m_server->setHandler([this](const TestHttpRequest &r) {
            if (r.path == "/api/accounts/prelogin")
                return TestHttpResponse::json(
                    200, R"({"kdf":0,"kdfIterations":5000,"kdfMemory":null,"kdfParallelism":null})");
            return m_identity(r);
        });
    }
    void cleanup()
    {
        // The container goes first: it was made from the storage, and what it holds talks to the
        // server.
        m_container.reset();
        m_server.reset();
        m_storage.reset();
    }

    void derivesLikeTheIndependentVectors_data()
    {
        QTest::addColumn<QJsonObject>("vector");
        // The rows come from the data file: a new vector there becomes a new row, named by its kdf
        // and address.
        for (const QJsonValue &v : vectors())
            QTest::newRow(qPrintable(QStringLiteral("kdf %1, %2").arg(v["kdf"].toInt()).arg(v["email"].toString())))
                << v.toObject();
    }

    // The password the server sees and the master key, against Python's computation; then the
    // stored parameters open the protected user key again. The derivations (600,000 rounds of
    // PBKDF2, 64 MiB of Argon2id) take as long as the machine's load makes them, and nothing in
    // them can hang: no time limit.
    void derivesLikeTheIndependentVectors()
    {
        QFETCH(QJsonObject, vector);
        const PreloginResponse params = paramsOf(vector);
        // Captures the parameters and the vector by reference; both live until the test function
        // returns. The server hands out the vector's own parameters, then its protected key.
        m_server->setHandler([&](const TestHttpRequest &r) {
            if (r.path == "/api/accounts/prelogin")
                return TestHttpResponse::json(200, params.toJsonText());
            QJsonObject answer = QJsonDocument::fromJson(tokenAnswer()).object();
            answer.insert("Key", vector["protectedUserKey"]);
            return TestHttpResponse::json(QJsonDocument(answer));
        });
        start(m_server->baseUrl());

        const QString email = vector["email"].toString();
        const QString password = vector["password"].toString();
        QCOMPARE(awaitTask(repository().prelogin(email)), params);
        // The address is already normalized when prelogin sends it, because the server's answer
        // and the key's salt both belong to that form.
        QCOMPARE(m_server->requests().first().json().object().value("email").toString(),
                 vector["normalizedEmail"].toString());
        awaitTask(repository().login(email, password, params));

        const auto fields = formFields(lastToken().body);
        QCOMPARE(value(fields, "password"), vector["passwordHash"].toString());
        QCOMPARE(value(fields, "username"), vector["normalizedEmail"].toString());
        QCOMPARE(lastToken().header("auth-email"), vector["normalizedEmail"].toString().toUtf8().toBase64(
                                                       QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
        QVERIFY(crypto().hasMasterKey());
        // These settings are written by the sign-in, and the checks further down take the address
        // and the parameters from them rather than from the caller.
        QCOMPARE(m_storage->setting("user_email"), std::optional<QString>(vector["normalizedEmail"].toString()));
        QCOMPARE(m_storage->setting("kdf_info_json"), std::optional<QString>(params.toJsonText()));

        // Derives once more without the repository's state. The salt is the normalized address;
        // the address as typed would give another key.
        const SecureBytes key = VaultwardenAuthRepository::deriveMasterKey(
            vector["normalizedEmail"].toString().toUtf8(), params, SecureBytes::fromByteArray(password.toUtf8()));
        QCOMPARE(key.toByteArray().toBase64(), vector["masterKey"].toString().toLatin1());

        QVERIFY(awaitTask(repository().verifyMasterPassword(password)));
        QVERIFY(!awaitTask(repository().verifyMasterPassword(password + "x")));
        QVERIFY(!crypto().isUnlocked()); // verifying touches no key
        // The sign-in set the master key but left the service locked. Deriving again also opens
        // the stored user key, and that is what unlocks it.
        QVERIFY(awaitTask(repository().rederiveMasterKey(password)));
        QVERIFY(crypto().isUnlocked());
        // A wrong password does more than return false: the service was unlocked by the call
        // before and is locked afterwards.
        QVERIFY(!awaitTask(repository().rederiveMasterKey(password + "x")));
        QVERIFY(!crypto().isUnlocked());
    }

    // The derivation is held until the lock has come, so that the test does not depend on a
    // worker thread finishing a fast derivation before the lock.
    void aLockWhileTheKeyIsDerivedWins()
    {
        // Keeps each job until runAll() is called, so the test decides when a derivation runs.
        auto runner = std::make_shared<HeldWorkerRunner>();
        start(m_server->baseUrl(), {}, {workerRunnerProvider.overrideWithValue(runner)});
        // The sign-in waits for its own derivation. Without something that releases jobs while
        // awaitTask() turns the event loop, it would not end.
        QTimer release; // the sign-in's jobs run as they come
        connect(&release, &QTimer::timeout, this, [runner] { runner->runAll(); });
        release.start(0);
        awaitTask(repository().login("a@b.c", "pw", PreloginResponse{0, 5000}));
        // From here on jobs stay held, which the second half of the test needs.
        release.stop();
        // Drops the key the sign-in installed, so that the last check is about the second
        // derivation alone.
        crypto().clearKeys();

        QCoro::Task<bool> unlocking = repository().rederiveMasterKey("pw");
        // The lock must fall after the job has been handed over and before it runs, so the test
        // waits for exactly that state.
        waitForHeldJob(*runner);
        crypto().clearKeys();
        // The derivation ends after the lock. Its result must be dropped: the call reports false
        // and no master key comes back.
        runner->runAll();
        QVERIFY(!awaitTask(std::move(unlocking)));
        QVERIFY(!crypto().hasMasterKey());
    }

    void argon2Defaults()
    {
        // Memory absent means 64 MiB and parallelism absent means 4: equal to the explicit values.
        const QByteArray email = "a@b.c";
        const SecureBytes pw = SecureBytes::fromByteArray("pw");
        PreloginResponse implicit{1, 2, std::nullopt, std::nullopt};
        PreloginResponse explicitDefaults{1, 2, 64, 4};
        // Differs in memory alone. It shows that memory does change the key, so the equality above
        // it is not due to the value being ignored.
        PreloginResponse other{1, 2, 32, 4};
        const SecureBytes a = VaultwardenAuthRepository::deriveMasterKey(email, implicit, pw);
        QVERIFY(a == VaultwardenAuthRepository::deriveMasterKey(email, explicitDefaults, pw));
        QVERIFY(!(a == VaultwardenAuthRepository::deriveMasterKey(email, other, pw)));
    }

    void unsupportedKdf()
    {
        start(m_server->baseUrl());
        try {
            // Type 2 is neither PBKDF2 (0) nor Argon2id (1).
            awaitTask(repository().login("a@b.c", "pw", PreloginResponse{2, 1}));
            QFAIL("no failure");
        } catch (const UnsupportedOperationError &error) {
            QCOMPARE(error.message(), QString("KDF type 2 non supportato"));
        }
        // The failure comes before the request: with no token request recorded, lastToken() is the
        // empty one.
        QVERIFY(!lastToken().body.size());
    }

    void derivationRunsOnTheWorkerRunner()
    {
        auto runner = std::make_shared<CountingWorkerRunner>();
        start(m_server->baseUrl(), {}, {workerRunnerProvider.overrideWithValue(runner)});
        awaitTask(repository().login("a@b.c", "pw", PreloginResponse{0, 5000}));
        // One sign-in hands over a single job, although it needs both the master key and the
        // password hash sent to the server.
        QCOMPARE(runner->runs(), 1);
    }

    void tokenFormAndDeviceIdentifier()
    {
        start(m_server->baseUrl());
        awaitTask(repository().login(" Alice@Example.COM ", "pw", PreloginResponse{0, 5000}));
        const auto first = formFields(lastToken().body);
        QCOMPARE(names(first), QStringList({"grant_type", "username", "password", "scope", "client_id", "deviceType",
                                            "deviceIdentifier", "deviceName"}));
        QCOMPARE(value(first, "grant_type"), QString("password"));
        QCOMPARE(value(first, "username"), QString("alice@example.com"));
        QCOMPARE(value(first, "scope"), QString("api offline_access"));
        QCOMPARE(value(first, "client_id"), QString("mobile"));
        QCOMPARE(value(first, "deviceType"), QString("10"));
        QCOMPARE(value(first, "deviceName"), currentDeviceDisplayName());
        QVERIFY(!currentDeviceDisplayName().isEmpty());
        QCOMPARE(lastToken().header("content-type"), QByteArray("application/x-www-form-urlencoded"));
        const QString deviceId = value(first, "deviceIdentifier");
        QVERIFY2(kUuidV4.match(deviceId).hasMatch(), qPrintable(deviceId));
        // Made at the first sign-in and stored, so that the next one sends the same identifier and
        // the server sees the same device.
        QCOMPARE(m_storage->setting("device_identifier"), std::optional<QString>(deviceId));

        awaitTask(repository().login("alice@example.com", "pw", PreloginResponse{0, 5000}));
        QCOMPARE(value(formFields(lastToken().body), "deviceIdentifier"), deviceId);

        // A stored identifier of any text is sent as it is.
        m_storage->setSetting("device_identifier", "legacy id");
        awaitTask(repository().login("alice@example.com", "pw", PreloginResponse{0, 5000}));
        QCOMPARE(value(formFields(lastToken().body), "deviceIdentifier"), QString("legacy id"));
    }

    void successStoresWhatUnlockNeeds()
    {
        start(m_server->baseUrl());
        awaitTask(repository().login("a@b.c", "pw", PreloginResponse{0, 5000}));
        // The two tokens belong in the keychain, while the protected key and the derivation
        // parameters go to the settings.
        QCOMPARE(m_storage->keychain->entries().value("sv_access_token"), QString("access-1"));
        QCOMPARE(m_storage->keychain->entries().value("sv_refresh_token"), QString("refresh-1"));
        QCOMPARE(m_storage->setting("vault_profile_key"), std::optional<QString>("2.aXY=|Y3Q=|bWFj"));
        QCOMPARE(m_storage->setting("kdf_info_json"),
                 std::optional<QString>(R"({"kdf":0,"kdfIterations":5000,"kdfMemory":null,"kdfParallelism":null})"));

        // An answer without a key keeps the stored one.
        m_identity = [](const TestHttpRequest &) { return TestHttpResponse::json(200, tokenAnswer(nullptr)); };
        awaitTask(repository().login("a@b.c", "pw", PreloginResponse{0, 5000}));
        // Still the key of the first answer: a missing field must not erase what unlocking needs.
        QCOMPARE(m_storage->setting("vault_profile_key"), std::optional<QString>("2.aXY=|Y3Q=|bWFj"));

        awaitTask(repository().logout());
        QVERIFY(m_storage->keychain->entries().isEmpty());
        // Signing out empties the keychain but keeps the address and the device identifier, so a
        // later sign-in is from the same device.
        QVERIFY(m_storage->setting("user_email") && m_storage->setting("device_identifier"));
    }

    void refusedSignIn_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");
        // Both signs are in one answer, and the wipe has to win; asking for a code would hide it.
        QTest::newRow("device wiped beats providers")
            << 400 << QByteArray(R"({"error":"device_wiped","TwoFactorProviders":[0]})") << "wiped";
        // The order is the server's and is not sorted: 1 stays before 0.
        QTest::newRow("providers as numbers") << 400 << QByteArray(R"({"TwoFactorProviders":[1,0]})") << "2fa 1,0";
        QTest::newRow("providers as digit strings")
            << 400 << QByteArray(R"({"error":"invalid_grant","TwoFactorProviders":["1","0"]})") << "2fa 1,0";
        // The server does ask for a second factor but names none the app knows. Provider 0, the
        // authenticator, is offered instead of an empty choice, and an empty list is treated
        // alike.
        QTest::newRow("unknown providers only") << 400 << QByteArray(R"({"TwoFactorProviders":[5,6]})") << "2fa 0";
        QTest::newRow("empty provider list") << 401 << QByteArray(R"({"TwoFactorProviders":[]})") << "2fa 0";
        QTest::newRow("YubiKey and WebAuthn") << 400 << QByteArray(R"({"TwoFactorProviders":[3,7]})") << "2fa 3,7";
        // Null counts as no list at all, so this is an ordinary refusal of the password.
        QTest::newRow("providers null") << 400 << QByteArray(R"({"error":"invalid_grant","TwoFactorProviders":null})")
                                        << "invalid";
        QTest::newRow("no body") << 400 << QByteArray() << "invalid";
        QTest::newRow("401 invalid grant") << 401 << QByteArray(R"({"error":"invalid_grant"})") << "invalid";
        // A value of the wrong type is reported as such and not as a wrong password. The same goes
        // for a body that is not JSON, unlike an empty body, which reads as a refusal.
        QTest::newRow("providers not a list") << 400 << QByteArray(R"({"TwoFactorProviders":"0"})") << "type";
        QTest::newRow("text body") << 400 << QByteArray("Bad Request") << "type";
        QTest::newRow("not found") << 404 << QByteArray() << "not found";
        QTest::newRow("server error passes") << 500 << QByteArray("{}") << "http 500";
    }

    void refusedSignIn()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        m_identity = [&](const TestHttpRequest &) { return TestHttpResponse{status, body}; };
        // The extra slashes must vanish when paths are joined; the address compared in the "not
        // found" case shows it.
        start(m_server->baseUrl() + "///");
        QString got;
        // Each kind of failure is turned into a short word, so one table can hold them all. The
        // first handler that matches is taken, and HttpException comes last, for statuses without
        // a type of their own.
        try {
            awaitTask(repository().login("a@b.c", "pw", PreloginResponse{0, 5000}));
            got = "success";
        } catch (const DeviceWipedException &) {
            got = "wiped";
        } catch (const TwoFactorRequiredException &e) {
            QStringList numbers;
            for (TwoFactorProvider p : e.providers())
                numbers << QString::number(twoFactorProviderWireNumber(p));
            got = "2fa " + numbers.join(',');
            // The exception carries the address, hash and device identifier of the first request.
            // loginWithTwoFactor() needs those same values, so they are compared with what was
            // sent.
            const auto fields = formFields(lastToken().body);
            QCOMPARE(e.email(), QString("a@b.c"));
            QCOMPARE(e.passwordHash(), value(fields, "password"));
            QCOMPARE(e.deviceIdentifier(), value(fields, "deviceIdentifier"));
        } catch (const InvalidCredentialsException &) {
            got = "invalid";
        } catch (const JsonTypeError &) {
            got = "type";
        } catch (const ServerEndpointNotFoundException &e) {
            got = "not found";
            QCOMPARE(e.url(), m_server->baseUrl() + "/identity/connect/token");
        } catch (const HttpException &e) {
            got = QStringLiteral("http %1").arg(e.status());
        }
        QCOMPARE(got, expected);
        // Holds for each row: a refused sign-in leaves no access token behind.
        QVERIFY(!m_storage->keychain->entries().contains("sv_access_token"));
    }

    void preloginFailures()
    {
        // A bare server: 404 for the prelogin path, named with the full URL.
        m_server->setHandler([](const TestHttpRequest &) { return TestHttpResponse::empty(404); });
        // No internal address this time: the external one alone has to be enough.
        start({}, m_server->baseUrl() + "///");
        try {
            awaitTask(repository().prelogin("a@b.c"));
            QFAIL("no failure");
        } catch (const ServerEndpointNotFoundException &e) {
            QCOMPARE(e.url(), m_server->baseUrl() + "/api/accounts/prelogin");
        }
        m_server->setHandler([](const TestHttpRequest &) { return TestHttpResponse::json(403, "{}"); });
        // A status other than 404 is passed on with its number and not turned into an error about
        // the endpoint.
        const auto forbidden = httpFailureOf(repository().prelogin("a@b.c"));
        QVERIFY(forbidden);
        QCOMPARE(forbidden->status(), 403);
    }

    void unreachableOrUnconfigured()
    {
        // Nothing configured: nothing is sent; the sign-in still installs its key first.
        start({});
        QVERIFY_THROWS_EXCEPTION(NoServerConfiguredException, awaitTask(repository().prelogin("a@b.c")));
        QVERIFY_THROWS_EXCEPTION(NoServerConfiguredException,
                                 awaitTask(repository().login("a@b.c", "pw", PreloginResponse{0, 5000})));
        QVERIFY(crypto().hasMasterKey());
        QVERIFY(m_server->requests().isEmpty());

        // A refused connection counts as no server.
        m_container.reset();
        // A new store, so the second half starts with nothing from the first. The container built
        // on the old one was released just before.
        m_storage = std::make_unique<TestStorage>();
        // Nothing listens on this port, so the connection is refused at once and no time limit has
        // to run out.
        start(QStringLiteral("http://127.0.0.1:%1").arg(closedLoopbackPort()));
        QVERIFY_THROWS_EXCEPTION(NoServerConfiguredException, awaitTask(repository().prelogin("a@b.c")));
        QVERIFY_THROWS_EXCEPTION(NoServerConfiguredException,
                                 awaitTask(repository().login("a@b.c", "pw", PreloginResponse{0, 5000})));
    }

    void secondFactor_data()
    {
        QTest::addColumn<int>("provider");
        QTest::addColumn<bool>("remember");
        QTest::addColumn<QString>("wire");
        // The provider travels through the table as an int and is cast back in the test. The last
        // column is the number as text, as the form carries it.
        QTest::newRow("authenticator, remembered") << int(TwoFactorProvider::Authenticator) << true << "0";
        QTest::newRow("YubiKey") << int(TwoFactorProvider::YubiKey) << false << "3";
        QTest::newRow("WebAuthn") << int(TwoFactorProvider::WebAuthn) << false << "7";
    }

    void secondFactor()
    {
        QFETCH(int, provider);
        QFETCH(bool, remember);
        QFETCH(QString, wire);
        start(m_server->baseUrl());
        // Passed in to be stored for later unlocking; this step does not derive with them.
        const PreloginResponse params{1, 3, 32, 2};
        awaitTask(repository().loginWithTwoFactor("123456", "device-1", "a@b.c", "hash==", TwoFactorProvider(provider),
                                                  remember, params));
        const auto fields = formFields(lastToken().body);
        // The eight fields of the password sign-in in the same order, then the three of the second
        // factor.
        QCOMPARE(names(fields), QStringList({"grant_type", "username", "password", "scope", "client_id", "deviceType",
                                             "deviceIdentifier", "deviceName", "twoFactorToken", "twoFactorProvider",
                                             "twoFactorRemember"}));
        // The hash is sent as it was given, and its equals signs survive the encoding of the form.
        QCOMPARE(value(fields, "password"), QString("hash=="));
        QCOMPARE(value(fields, "deviceIdentifier"), QString("device-1"));
        QCOMPARE(value(fields, "twoFactorToken"), QString("123456"));
        QCOMPARE(value(fields, "twoFactorProvider"), wire);
        QCOMPARE(value(fields, "twoFactorRemember"), remember ? QString("1") : QString("0"));
        QCOMPARE(m_storage->setting("kdf_info_json"), std::optional<QString>(params.toJsonText()));
        QCOMPARE(m_storage->setting("user_email"), std::optional<QString>("a@b.c"));
        QVERIFY(!crypto().hasMasterKey()); // this step derives nothing
    }

    void secondFactorRefused()
    {
        // In the first step an answer that lists providers asks for a second factor. Here a code
        // was already sent, so it means that the code was refused.
        m_identity = [](const TestHttpRequest &) {
            return TestHttpResponse::json(400, R"({"TwoFactorProviders":[0]})");
        };
        start(m_server->baseUrl());
        QVERIFY_THROWS_EXCEPTION(InvalidCredentialsException, awaitTask(repository().loginWithTwoFactor(
                                                                  "000000", "d", "a@b.c", "h", TwoFactorProvider::Email,
                                                                  false, PreloginResponse{0, 5000})));
    }

    void storedParametersMissingOrBroken()
    {
        start(m_server->baseUrl());
        // With nothing stored the answer is false, not an exception.
        QVERIFY(!awaitTask(repository().verifyMasterPassword("pw")));
        // The address and key are present from here on, so a false below can come only from the
        // text of the parameters.
        m_storage->setSetting("user_email", "a@b.c");
        m_storage->setSetting("vault_profile_key", "2.aXY=|Y3Q=|bWFj");
        for (const char *broken :
             {"not json", R"({"kdf":"0","kdfIterations":5000})", R"({"kdf":0,"kdfIterations":5000,"kdfMemory":"64"})",
              R"({"kdf":2,"kdfIterations":1})",
              // costs outside the accepted bounds are refused before any derivation
              R"({"kdf":0,"kdfIterations":1e300})", R"({"kdf":0,"kdfIterations":10000000})",
              R"({"kdf":1,"kdfIterations":3,"kdfMemory":4194304,"kdfParallelism":4})"}) {
            m_storage->setSetting("kdf_info_json", broken);
            // The limit covers both calls for one text. It shows that huge costs are turned down
            // before work starts: 4194304 MiB of memory would be 4 TiB. The clock is new for each
            // text, so one slow case cannot use up another's time.
            QElapsedTimer clock;
            clock.start();
            QVERIFY2(!awaitTask(repository().verifyMasterPassword("pw")), broken);
            QVERIFY2(!awaitTask(repository().rederiveMasterKey("pw")), broken);
            QVERIFY2(clock.elapsed() < 2000, broken);
        }
    }

    void generatedIdentifiers()
    {
        QSet<QString> seen;
        for (int i = 0; i < 200; ++i) {
            const QString id = VaultwardenAuthRepository::generateUuidV4();
            QVERIFY2(kUuidV4.match(id).hasMatch(), qPrintable(id));
            seen.insert(id);
        }
        // The set drops repeats, so it holds 200 only if all the identifiers differ.
        QCOMPARE(seen.size(), 200);
    }
};

OLVARIN_TEST_GUILESS(TestVaultwardenAuthRepository)
#include "tst_vaultwarden_auth_repository.moc"
