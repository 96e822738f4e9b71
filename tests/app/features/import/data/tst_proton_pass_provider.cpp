#include "core/errors.h"
#include "core/storage/owned_storage_registry.h"
#include "features/import/data/proton_pass_provider.h"
#include "foundation/worker/worker_runner.h"
#include "support/await_task.h"
#include "support/fake_clock.h"
#include "support/fake_proton_api.h"
#include "support/fake_third_party_prompts.h"
#include "support/in_memory_keychain.h"
#include "support/proton_fixtures.h"
#include "test_main/olvarin_test.h"

#include <QJsonArray>
#include <QtTest>

namespace {

const QString kEmail = QStringLiteral("Ann.Example@example.test");

QByteArray srpModulus()
{
    return QByteArray::fromHex(ProtonFixtures::manifest().value(QStringLiteral("srpModulus")).toString().toLatin1());
}

FakeProtonApi::Account fixtureAccount()
{
    FakeProtonApi::Account account;
    account.email = kEmail;
    account.password = ProtonFixtures::manifest().value(QStringLiteral("password")).toString();
    account.modulus = srpModulus();
    return account;
}

QJsonObject itemJson(const QString &id, int rotation, const QString &fixture)
{
    for (const QJsonValue &v : ProtonFixtures::manifest().value(QStringLiteral("items")).toArray())
        if (v.toObject().value(QStringLiteral("name")).toString() == fixture)
            return {{"ItemID", id}, {"KeyRotation", rotation}, {"Data", v.toObject().value(QStringLiteral("data"))}};
    qFatal("no item fixture %s", qPrintable(fixture));
}

// The key as the service sends it: base64 of the binary message, wrapped at 64 characters.
QString shareKeyText(const QString &messageFile)
{
    QByteArray text = ProtonFixtures::bytes(messageFile).toBase64();
    for (qsizetype at = 64; at < text.size(); at += 65)
        text.insert(at, '\n');
    return QString::fromLatin1(text);
}

struct ProtonFixture
{
    FakeProtonApi api;
    InMemoryKeychain keychain;
    FakeThirdPartyPrompts prompts;
    FakeClock clock;
    ThreadPoolWorkerRunner worker;
    QObject page;
    std::unique_ptr<ProtonPassProvider> provider;

    explicit ProtonFixture(FakeProtonApi::Account account = fixtureAccount(), ProtonPassProvider::Limits limits = {})
        : api(std::move(account))
    {
        ProtonPassProvider::Dependencies d;
        d.keychain = &keychain;
        d.prompts = &prompts;
        d.worker = &worker;
        d.clock = &clock;
        d.apiRoot = api.apiRoot();
        d.limits = limits;
        provider = std::make_unique<ProtonPassProvider>(d);
    }

    // The account's key of the given kind, locked with the passphrase the bcrypt library derived
    // from the account password and this salt.
    void serveUserKey(const QString &keyName)
    {
        api.setAnswer(
            QStringLiteral("/core/v4/keys/salts"),
            {{"KeySalts",
              QJsonArray{QJsonObject{{"ID", "other"}, {"KeySalt", "AAAAAAAAAAAAAAAAAAAAAA=="}},
                         QJsonObject{{"ID", "key-1"}, {"KeySalt", ProtonFixtures::manifest().value("keySalt")}}}}});
        api.setAnswer(QStringLiteral("/core/v4/keys"),
                      {{"Keys", QJsonArray{QJsonObject{{"ID", "key-0"}, {"PrivateKey", "not this one"}, {"Primary", 0}},
                                           QJsonObject{{"ID", "key-1"},
                                                       {"PrivateKey", ProtonFixtures::text(keyName + "_key.asc")},
                                                       {"Primary", 1}}}}});
    }

    void signIn()
    {
        prompts.protonAccounts = {std::pair(kEmail, fixtureAccount().password)};
        awaitTask(provider->connect(&page));
    }

    QMap<QString, QString> stored() const { return keychain.entries(); }
};

template<typename T>
QString failureTextOf(QCoro::Task<T> task)
{
    try {
        awaitTask(std::move(task));
    } catch (...) {
        return displayTextOf(std::current_exception());
    }
    return QString();
}

} // namespace

class TestProtonPassProvider : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void signInStoresTokensAndKeyMaterial()
    {
        ProtonFixture f;
        f.serveUserKey(QStringLiteral("rsa"));
        f.signIn();
        QCOMPARE(f.api.trail(),
                 QStringList({"POST /auth/info", "POST /auth", "GET /core/v4/keys/salts", "GET /core/v4/keys"}));
        // The e-mail is the SRP user name with its letter case; the fake checked the proof.
        QCOMPARE(f.api.requests()[0].json().object().value("Username").toString(), kEmail);
        const QJsonObject auth = f.api.requests()[1].json().object();
        QCOMPARE(QByteArray::fromBase64(auth.value("ClientEphemeral").toString().toLatin1()).size(), 256);
        QCOMPARE(QByteArray::fromBase64(auth.value("ClientProof").toString().toLatin1()).size(), 64);
        QCOMPARE(f.api.requests()[2].header("Authorization"), QByteArray("Bearer access-1"));

        QCOMPARE(f.stored().value(kProtonAccessTokenKey), QStringLiteral("access-1"));
        QCOMPARE(f.stored().value(kProtonRefreshTokenKey), QStringLiteral("refresh-1"));
        QCOMPARE(f.stored().value(kProtonKeyPassphraseKey), ProtonFixtures::passphrase());
        QCOMPARE(f.stored().value(kProtonPrivateKeyKey), ProtonFixtures::text(QStringLiteral("rsa_key.asc")));
        QVERIFY(awaitTask(f.provider->isConnected()));
        // A remote wipe erases every entry the sign-in wrote.
        for (const QString &key : f.stored().keys())
            QVERIFY2(OwnedStorageRegistry::all().keychainKeys.contains(key), qPrintable(key));

        awaitTask(f.provider->disconnect());
        QVERIFY(f.stored().isEmpty());
        QVERIFY(!awaitTask(f.provider->isConnected()));
        awaitTask(f.provider->disconnect()); // nothing left to delete
    }

    // A server ephemeral with a leading zero octet, sent without it, enters the proof as sent.
    void shortServerEphemeralSignsIn()
    {
        FakeProtonApi::Account account = fixtureAccount();
        account.shortEphemeral = true;
        ProtonFixture f(account);
        f.serveUserKey(QStringLiteral("ecc"));
        f.signIn();
        QCOMPARE(f.api.lastServerEphemeral().size(), 255);
        QCOMPARE(f.stored().value(kProtonAccessTokenKey), QStringLiteral("access-1"));
    }

    void signInFailuresStoreNothing_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("failure");
        QTest::newRow("wrong password") << "password"
                                        << "HTTP 422";
        QTest::newRow("no access token") << "token"
                                         << "Exception: proton_sign_in_unverified (no access token received)";
        QTest::newRow("server proof wrong") << "proof"
                                            << "Exception: proton_sign_in_unverified (server proof mismatch)";
        QTest::newRow("server proof missing") << "no proof"
                                              << "Exception: proton_sign_in_unverified (server proof mismatch)";
        QTest::newRow("1024-bit modulus") << "small"
                                          << "Exception: proton_sign_in_unverified (SRP modulus too small)";
        QTest::newRow("prime, not a safe prime") << "unsafe"
                                                 << "Exception: proton_sign_in_unverified (SRP group not safe)";
        QTest::newRow("2^2048 - 1, not prime") << "composite"
                                               << "Exception: proton_sign_in_unverified (SRP group not safe)";
        QTest::newRow("B = N") << "B=N"
                               << "Exception: srp_invalid_server_ephemeral";
    }
    void signInFailuresStoreNothing()
    {
        QFETCH(QString, fault);
        QFETCH(QString, failure);
        FakeProtonApi::Account account = fixtureAccount();
        if (fault == QLatin1String("token"))
            account.sendAccessToken = false;
        if (fault == QLatin1String("proof"))
            account.wrongServerProof = true;
        if (fault == QLatin1String("no proof"))
            account.sendServerProof = false;
        if (fault == QLatin1String("small"))
            account.modulus = srpModulus().first(128);
        if (fault == QLatin1String("unsafe"))
            account.modulus = QByteArray::fromHex(
                ProtonFixtures::manifest().value(QStringLiteral("srpUnsafeModulus")).toString().toLatin1());
        if (fault == QLatin1String("composite"))
            account.modulus = QByteArray(256, char(0xff));
        if (fault == QLatin1String("B=N"))
            account.ephemeralIsModulus = true;
        ProtonFixture f(account);
        f.serveUserKey(QStringLiteral("rsa"));
        const QString password = fault == QLatin1String("password") ? QStringLiteral("wrong") : account.password;
        f.prompts.protonAccounts = {std::pair(kEmail, password)};
        const QString got = failureTextOf(f.provider->connect(&f.page));
        QVERIFY2(got.contains(failure), qPrintable(got));
        QVERIFY(f.stored().isEmpty());
        QVERIFY(!f.api.trail().contains(QStringLiteral("GET /core/v4/keys")));
        // A refused group is refused before any proof of the password leaves.
        if (fault == QLatin1String("unsafe") || fault == QLatin1String("composite") || fault == QLatin1String("small"))
            QVERIFY(!f.api.trail().contains(QStringLiteral("POST /auth")));
    }

    void cancelledOrClosedPageDoesNothing()
    {
        ProtonFixture f;
        awaitTask(f.provider->connect(&f.page));
        QCOMPARE(f.prompts.protonAccountAsked, 1);
        awaitTask(f.provider->connect(QPointer<QObject>()));
        QCOMPARE(f.prompts.protonAccountAsked, 1);
        QVERIFY(f.api.requests().isEmpty());
        QVERIFY(f.stored().isEmpty());
    }

    // Without key material the connection stands; entries the sign-in does not write keep their
    // values, and a sign-in without a refresh token keeps none.
    void keySetupThatStops()
    {
        FakeProtonApi::Account account = fixtureAccount();
        account.refreshToken.clear();
        ProtonFixture f(account);
        f.api.setAnswer(QStringLiteral("/core/v4/keys/salts"), {{"KeySalts", QJsonArray()}});
        f.api.setAnswer(QStringLiteral("/core/v4/keys"), {});
        awaitTask(f.keychain.write(kProtonPrivateKeyKey, QStringLiteral("earlier key")));
        f.signIn();
        QCOMPARE(f.stored(), (QMap<QString, QString>{{kProtonAccessTokenKey, QStringLiteral("access-1")},
                                                     {kProtonPrivateKeyKey, QStringLiteral("earlier key")}}));
        QVERIFY(awaitTask(f.provider->isConnected()));

        // A failed key request ends the sign-in with its error; the tokens stay.
        ProtonFixture g;
        g.api.setStatus(QStringLiteral("/core/v4/keys"), 500);
        g.api.setAnswer(QStringLiteral("/core/v4/keys/salts"), {{"KeySalts", QJsonArray()}});
        g.prompts.protonAccounts = {std::pair(kEmail, fixtureAccount().password)};
        QVERIFY(failureTextOf(g.provider->connect(&g.page)).contains(QStringLiteral("500")));
        QCOMPARE(g.stored().keys(), QStringList({kProtonAccessTokenKey, kProtonRefreshTokenKey}));
    }

    void nothingStoredIsNotConnected()
    {
        ProtonFixture f;
        QVERIFY(!awaitTask(f.provider->isConnected()));
        QCOMPARE(failureTextOf(f.provider->loadItems()), QStringLiteral("Exception: import_not_connected"));
        awaitTask(f.keychain.write(kProtonAccessTokenKey, QString()));
        QVERIFY(!awaitTask(f.provider->isConnected()));
        QCOMPARE(failureTextOf(f.provider->loadItems()), QStringLiteral("Exception: import_not_connected"));
        QVERIFY(f.api.requests().isEmpty());
    }

    // Sign-in, then the whole load: keys of every share first, then the items.
    void loadsEveryVaultAfterSigningIn_data()
    {
        QTest::addColumn<QString>("keyName");
        QTest::newRow("RSA account key") << "rsa";
        QTest::newRow("Curve25519 account key") << "ecc";
    }
    void loadsEveryVaultAfterSigningIn()
    {
        QFETCH(QString, keyName);
        ProtonFixture f;
        f.serveUserKey(keyName);
        f.api.setAnswer(QStringLiteral("/pass/v1/share"),
                        {{"Shares", QJsonArray{QJsonObject{{"ShareID", "s1"}}, QJsonObject{{"ShareID", "s2"}}}}});
        const QString other = keyName == QLatin1String("rsa") ? QStringLiteral("ecc") : QStringLiteral("rsa");
        f.api.setAnswer(
            QStringLiteral("/pass/v1/share/s1/keys"),
            {{"ShareKeys",
              QJsonArray{QJsonObject{{"KeyRotation", 1}, {"Key", shareKeyText("msg_" + keyName + "_zip.gpg")}},
                         // a later entry of the same rotation that does not open keeps the first
                         QJsonObject{{"KeyRotation", 1}, {"Key", shareKeyText("msg_" + other + "_none.gpg")}},
                         QJsonObject{{"KeyRotation", 2}, {"Key", "bm90IGEgbWVzc2FnZQ=="}}}}});
        f.api.setAnswer(
            QStringLiteral("/pass/v1/share/s2/keys"),
            {{"ShareKeys", QJsonArray{QJsonObject{{"Key", shareKeyText("msg_" + keyName + "_none.gpg")}}}}});
        f.api.setAnswer(
            QStringLiteral("/pass/v1/share/s1/item"),
            {{"Items", QJsonArray{itemJson("a", 1, "login_full"), QJsonObject{{"ItemID", "no-data"}, {"Name", "x"}},
                                  itemJson("b", 1, "note_only"), itemJson("c", 2, "login_email_only")}}});
        f.api.setAnswer(
            QStringLiteral("/pass/v1/share/s2/item"),
            {{"Items", QJsonArray{itemJson("d", 0, "login_unknown_fields"), itemJson("e", 0, "with_group")}}});
        f.signIn();
        f.api.clearRequests();

        const QList<VaultItem> items = awaitTask(f.provider->loadItems());
        QCOMPARE(f.api.trail(),
                 QStringList({"GET /pass/v1/share", "GET /pass/v1/share/s1/keys", "GET /pass/v1/share/s2/keys",
                              "GET /pass/v1/share/s1/item", "GET /pass/v1/share/s2/item"}));
        QStringList names;
        for (const VaultItem &item : items)
            names.append(item.id + QLatin1Char(':') + item.name);
        QCOMPARE(names, QStringList({"a:Mail account", "b:Wi-Fi at home", "d:Bank"}));
        QCOMPARE(items[0].login->uris.size(), 3);
        QCOMPARE(items[1].type, CipherType::SecureNote);
        QCOMPARE(items[2].login->username, std::optional<QString>(QStringLiteral("carol")));
        // "c" (rotation without a key) and "e" (undecodable) have nothing else to import from.
        QCOMPARE(f.provider->unreadableInLastLoad(), 2);
        // A load changes nothing stored.
        QCOMPARE(f.stored().size(), 4);
    }

    void accountWithoutShares()
    {
        ProtonFixture f;
        awaitTask(f.keychain.write(kProtonAccessTokenKey, QStringLiteral("access-1")));
        f.api.setAnswer(QStringLiteral("/pass/v1/share"), {});
        QVERIFY(awaitTask(f.provider->loadItems()).isEmpty());
        QCOMPARE(f.provider->unreadableInLastLoad(), 0);
    }

    // Vault keys that none of the account's keys opens fail the load with a clear error instead
    // of importing every item as an empty login.
    void noVaultKeyOpens_data()
    {
        QTest::addColumn<QString>("passphrase");
        QTest::addColumn<QString>("privateKey");
        QTest::newRow("wrong passphrase") << "wrong" << ProtonFixtures::text(QStringLiteral("rsa_key.asc"));
        QTest::newRow("corrupt armored key")
            << ProtonFixtures::passphrase() << "-----BEGIN PGP PRIVATE KEY BLOCK-----\n\n!!!\n";
        QTest::newRow("no key stored") << ""
                                       << "";
    }
    void noVaultKeyOpens()
    {
        QFETCH(QString, passphrase);
        QFETCH(QString, privateKey);
        ProtonFixture f;
        awaitTask(f.keychain.write(kProtonAccessTokenKey, QStringLiteral("access-1")));
        if (!privateKey.isEmpty()) {
            awaitTask(f.keychain.write(kProtonKeyPassphraseKey, passphrase));
            awaitTask(f.keychain.write(kProtonPrivateKeyKey, privateKey));
        }
        f.api.setAnswer(QStringLiteral("/pass/v1/share"), {{"Shares", QJsonArray{QJsonObject{{"ShareID", "s1"}}}}});
        f.api.setAnswer(QStringLiteral("/pass/v1/share/s1/keys"),
                        {{"ShareKeys", QJsonArray{QJsonObject{{"Key", shareKeyText("msg_rsa_none.gpg")}}}}});
        f.api.setAnswer(QStringLiteral("/pass/v1/share/s1/item"),
                        {{"Items", QJsonArray{itemJson("a", 0, "login_full")}}});
        QCOMPARE(failureTextOf(f.provider->loadItems()), QStringLiteral("Exception: proton_vault_key_unavailable"));
        QVERIFY(!f.api.trail().contains(QStringLiteral("GET /pass/v1/share/s1/item")));
    }

    void failedOrStalledRequestsEndTheLoad()
    {
        ProtonPassProvider::Limits limits;
        limits.totalMs = 800;
        ProtonFixture f(fixtureAccount(), limits);
        awaitTask(f.keychain.write(kProtonAccessTokenKey, QStringLiteral("access-1")));
        f.api.setAnswer(QStringLiteral("/pass/v1/share"), {{"Shares", QJsonArray{QJsonObject{{"ShareID", "s1"}}}}});
        f.api.setAnswer(QStringLiteral("/pass/v1/share/s1/keys"), {});
        f.api.setStatus(QStringLiteral("/pass/v1/share/s1/item"), 500);
        QVERIFY(failureTextOf(f.provider->loadItems()).contains(QStringLiteral("500")));

        f.api.stall(QStringLiteral("/pass/v1/share/s1/item"));
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!failureTextOf(f.provider->loadItems()).isEmpty());
        QVERIFY2(timer.elapsed() < 5000, "a stalled answer was waited for without a limit");

        awaitTask(f.keychain.write(kProtonAccessTokenKey, QStringLiteral("expired")));
        QVERIFY(failureTextOf(f.provider->loadItems()).contains(QStringLiteral("401")));
    }
};

OLVARIN_TEST_GUILESS(TestProtonPassProvider)
#include "tst_proton_pass_provider.moc"
