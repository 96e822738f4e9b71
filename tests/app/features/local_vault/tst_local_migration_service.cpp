/*
 * Runs the move of a local vault to a server account from start to end, with a test server
 * recording each request. Before each test a new server and environment are set up and an unlocked
 * local vault is created; the tests then fill it, call migrate and compare the progress calls, the
 * requests, the stored vault mode and a digest of the local database. Uploaded values are
 * decrypted by a separate Python implementation, so an error shared by the app's own encryption
 * and decryption would still show. Failing runs must leave local mode, the local file and its
 * settings as they were.
 */
#include "local_vault_test_env.h"
#include "migration_test_server.h"

#include "core/config/server_config_notifier.h"
#include "core/crypto/vault_crypto_service.h"
#include "core/storage/db_crypto_service.h"
#include "features/vault_modes/data/local_migration_service.h"
#include "features/vault_modes/domain/vault_mode.h"
#include "test_main/olvarin_test.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QtTest>

namespace {

// Opens the local vault only; the server account has its own password, taken from account().
const QString kLocalPassword = QStringLiteral("correct horse");

QJsonObject account()
{
    return migrationTestAccount();
}

using Calls = QList<std::pair<int, int>>;

} // namespace

// The migration against a local server that signs the account in and stores what is created.
class TestLocalMigrationService : public QObject
{
    Q_OBJECT

    std::unique_ptr<MigrationTestServer> m_server;
    // Made anew for each test and dropped before the server, which its requests go to.
    std::unique_ptr<LocalTestEnv> m_env;
    // The id the local store gave the folder. It is empty until saveLocalItems has run.
    QString m_workFolderId;

    // Looked up through the current environment each time, as init replaces the container for
    // every test.
    LocalMigrationService &service() { return m_env->container->read(localMigrationServiceProvider); }

    // Runs the migration; gives the progress calls and the failure, if any.
    Calls migrate(std::optional<LocalMigrationFailed> *failure = nullptr,
                  const QString &password = account()["password"].toString())
    {
        Calls calls;
        // Padded with spaces and in mixed case on purpose, so each successful run also shows that
        // sign-in copes with an address typed this way.
        const QString email = QStringLiteral("  Migrate@Example.com ");
        try {
            awaitTask(service().migrate(email, password, [&calls](int done, int total) {
                calls.append({done, total});
            }));
        } catch (const LocalMigrationFailed &e) {
            // A caller that expects success passes no failure, and the reason then goes to the
            // log. Other exception types aren't caught and fail the test.
            if (failure)
                failure->emplace(e);
            else
                qWarning("migration failed: %s", qPrintable(e.displayText()));
        }
        return calls;
    }

    // In the order the server received them, which the check for newest first relies on.
    QList<QJsonObject> uploadedItems() const
    {
        QList<QJsonObject> bodies;
        for (const TestHttpRequest &r : m_server->matching("POST", "/api/ciphers"))
            bodies << r.json().object();
        return bodies;
    }

    // Stores three items of different types in the order mail, memo, visa. The upload tests depend
    // on that order and on the count of three.
    void saveLocalItems()
    {
        VaultStore &vault = m_env->store();
        awaitTask(vault.createFolder(QStringLiteral("Work")));
        // Work is the only folder in the new vault, so the first one is it.
        m_workFolderId = m_env->loaded().folders.first().id;

        VaultItem mail = standaloneTestItem(QStringLiteral("mail"), CipherType::Login, m_workFolderId);
        // An absent username must arrive as null, not as empty text, while the second address
        // checks that the list is carried over whole and in order.
        mail.login->username.reset();
        mail.login->totp = QStringLiteral("JBSWY3DPEHPK3PXP");
        mail.login->uris = {QStringLiteral("https://mail.example"), QStringLiteral("https://webmail.example")};
        mail.favorite = true;
        awaitTask(vault.store(mail));

        // Has no folder, and mixes a line break with a non-ASCII name to check that text survives
        // encryption and upload unchanged.
        VaultItem memo = standaloneTestItem(QStringLiteral("memo ✓"), CipherType::SecureNote);
        memo.notes = QStringLiteral("line one\nline two");
        memo.reprompt = 1;
        awaitTask(vault.store(memo));

        VaultItem card = standaloneTestItem(QStringLiteral("visa"), CipherType::Card);
        card.card = CardDetails{QStringLiteral("A. Holder"), QStringLiteral("Visa"), QStringLiteral("4111111111111111"),
                                QStringLiteral("7"),         QStringLiteral("2031"), QStringLiteral("123")};
        awaitTask(vault.store(card));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Skipping in initTestCase skips the whole class, including tests that never decrypt
        // anything.
        if (!canDecryptIndependently())
            QSKIP("python3 with the cryptography package is needed for the independent check");
    }

    void init()
    {
        // The order matters: the server must be listening before its address is saved, and the
        // address must be saved before serverConfigProvider is first awaited.
        m_server = std::make_unique<MigrationTestServer>();
        QVERIFY(m_server->start());
        // Keyed as the app keys it at start: the uploads pass through the offline store.
        auto offlineStoreCrypto = std::make_shared<DbCryptoService>();
        m_env = std::make_unique<LocalTestEnv>(
            std::vector<Override>{dbCryptoServiceProvider.overrideWithValue(offlineStoreCrypto)});
        // Needs the environment's storage, so it can run only after the environment exists, though
        // the same object was already handed in as an override.
        awaitTask(offlineStoreCrypto->init(*m_env->storage));
        awaitTask(m_env->storage->saveServerConfig(m_server->baseUrl(), QString()));
        awaitTask(m_env->container->future(serverConfigProvider));
        // Leaves the vault unlocked, which migrate needs; the "locked" case locks it again itself.
        awaitTask(m_env->auth().createVault(kLocalPassword));
        QVERIFY(std::holds_alternative<LocalAuthDone>(m_env->authState()));
    }

    void cleanup()
    {
        // The client side goes first, so nothing is left to call a server that is gone.
        m_env.reset();
        m_server.reset();
    }

    void movesEveryItemAndSwitchesToServer();
    void emptyVaultOnlySwitches();
    void failureAfterSecondUploadLeavesTheLocalVault();
    void failuresBeforeAnyUpload_data();
    void failuresBeforeAnyUpload();
};

void TestLocalMigrationService::movesEveryItemAndSwitchesToServer()
{
    saveLocalItems();
    // Reads the mode once before the run, so the same provider has to be refreshed to give Server
    // afterwards.
    QCOMPARE(awaitTask(m_env->container->future(vaultModeProvider)), std::optional<VaultMode>(VaultMode::Local));
    const QByteArray localBefore = fileDigest(m_env->dbPath());

    // Progress counts items and not folders: with one folder and three items the total is 3, and a
    // call follows each upload.
    QCOMPARE(migrate(), (Calls{{1, 3}, {2, 3}, {3, 3}}));

    // One folder first, then the items, newest first, each with the issued bearer token.
    QCOMPARE(m_server->count("POST", "/api/folders"), 1);
    const QList<TestHttpRequest> posts = m_server->matching("POST", "/api/ciphers");
    QCOMPARE(posts.size(), 3);
    const QString token = m_server->lastIssuedAccessToken();
    QVERIFY(!token.isEmpty());
    for (const TestHttpRequest &post : posts)
        QCOMPARE(post.header("authorization"), "Bearer " + token.toUtf8());
    QStringList order;
    for (const TestHttpRequest &r : m_server->requests())
        order << r.path;
    // The full request log, so any extra call would fail here. The folder has to come before the
    // items because they refer to the id it gets on the server.
    QCOMPARE(order, (QStringList{"/api/accounts/prelogin", "/identity/connect/token", "/api/folders", "/api/ciphers",
                                 "/api/ciphers", "/api/ciphers"}));

    // Every value decrypts with the account's user key, as another implementation reads it.
    QStringList values;
    // The encrypted strings of all bodies are gathered in one list and decrypted in a single call.
    // Each shape is then filled from the resulting plaintexts, so the list must keep its order and
    // its length.
    QList<QJsonValue> shapes;
    for (const QJsonObject &body : uploadedItems())
        shapes << collectCipherStrings(body, values);
    const QJsonValue folderShape = collectCipherStrings(
        m_server->matching("POST", "/api/folders").first().json().object(), values);
    const QJsonArray plain = decryptIndependently(values);
    QCOMPARE(plain.size(), values.size());
    QCOMPARE(fillPlaintexts(folderShape, plain).toObject()["name"].toString(), QStringLiteral("Work"));

    QHash<QString, QJsonObject> byName;
    for (const QJsonValue &shape : shapes) {
        const QJsonObject item = fillPlaintexts(shape, plain).toObject();
        byName.insert(item["name"].toString(), item);
    }
    // Keyed by decrypted name, so a repeated or lost name would leave fewer than three entries.
    QCOMPARE(byName.size(), 3);
    // The first upload is visa, the item stored last.
    QCOMPARE(fillPlaintexts(shapes.at(0), plain).toObject()["name"].toString(), QStringLiteral("visa"));

    const QJsonObject mail = byName.value("mail");
    QCOMPARE(mail["type"].toInt(), 1);
    // The server's folder id, not m_workFolderId: the migration has to translate the local id.
    QCOMPARE(mail["folderId"].toString(), QStringLiteral("server-folder-1"));
    QCOMPARE(mail["favorite"].toBool(), true);
    // The key must be present with a null value. A missing key would read as undefined, for which
    // isNull is false.
    QVERIFY(mail["login"]["username"].isNull());
    QCOMPARE(mail["login"]["password"].toString(), QStringLiteral("pw-mail"));
    QCOMPARE(mail["login"]["totp"].toString(), QStringLiteral("JBSWY3DPEHPK3PXP"));
    const QJsonArray uris = mail["login"]["uris"].toArray();
    QCOMPARE(uris.size(), 2);
    QCOMPARE(uris.at(0)["uri"].toString(), QStringLiteral("https://mail.example"));
    QCOMPARE(uris.at(1)["uri"].toString(), QStringLiteral("https://webmail.example"));
    QVERIFY(uris.at(0)["match"].isNull());

    const QJsonObject memo = byName.value(QStringLiteral("memo ✓"));
    QCOMPARE(memo["type"].toInt(), 2);
    QCOMPARE(memo["secureNote"].toObject(), (QJsonObject{{"type", 0}}));
    QCOMPARE(memo["notes"].toString(), QStringLiteral("line one\nline two"));
    QCOMPARE(memo["reprompt"].toInt(), 1);
    QVERIFY(memo["folderId"].isNull());

    const QJsonObject card = byName.value("visa")["card"].toObject();
    QCOMPARE(byName.value("visa")["type"].toInt(), 3);
    // Compares the whole object, so an extra or missing field fails as well. The month stays the
    // text "7", neither padded nor turned into a number.
    QCOMPARE(card, (QJsonObject{{"cardholderName", "A. Holder"},
                                {"brand", "Visa"},
                                {"number", "4111111111111111"},
                                {"expMonth", "7"},
                                {"expYear", "2031"},
                                {"code", "123"}}));

    // Then server mode, read anew by whoever watches it; the local vault file is untouched.
    QCOMPARE(m_env->setting("vault_mode"), std::optional<QString>(vaultModeText(VaultMode::Server)));
    QCOMPARE(awaitTask(m_env->container->future(vaultModeProvider)), std::optional<VaultMode>(VaultMode::Server));
    QCOMPARE(fileDigest(m_env->dbPath()), localBefore);
    // The keys used for the upload must not stay behind as an unlocked server vault.
    QVERIFY(!m_env->container->read(vaultCryptoServiceProvider).isUnlocked());
}

void TestLocalMigrationService::emptyVaultOnlySwitches()
{
    // With no items there are no progress calls. A failed run would give the same empty list, so
    // it is the stored mode below that proves success.
    QCOMPARE(migrate(), Calls());
    QCOMPARE(m_server->count("POST", "/api/ciphers"), 0);
    QCOMPARE(m_server->count("POST", "/api/folders"), 0);
    QCOMPARE(m_env->setting("vault_mode"), std::optional<QString>(vaultModeText(VaultMode::Server)));
}

void TestLocalMigrationService::failureAfterSecondUploadLeavesTheLocalVault()
{
    saveLocalItems();
    const QByteArray localBefore = fileDigest(m_env->dbPath());
    // The local vault can't be unlocked again without its salt and verifier, so a failed run must
    // keep both.
    const auto salt = m_env->setting("standalone_salt");
    const auto verifier = m_env->setting("standalone_verifier");
    m_server->failItemNumber = 3;

    std::optional<LocalMigrationFailed> failure;
    // The third upload is refused, so progress stops at 2 of 3, though the server has seen three
    // requests.
    QCOMPARE(migrate(&failure), (Calls{{1, 3}, {2, 3}}));
    QVERIFY(failure);
    QCOMPARE(failure->uploaded(), 2);
    QCOMPARE(failure->total(), 3);
    QVERIFY2(failure->displayText().contains(QLatin1String("HTTP 500")), qPrintable(failure->displayText()));
    QCOMPARE(m_server->count("POST", "/api/ciphers"), 3);

    QCOMPARE(m_env->setting("vault_mode"), std::optional<QString>(vaultModeText(VaultMode::Local)));
    QCOMPARE(awaitTask(m_env->container->future(vaultModeProvider)), std::optional<VaultMode>(VaultMode::Local));
    QCOMPARE(fileDigest(m_env->dbPath()), localBefore);
    QCOMPARE(m_env->setting("standalone_salt"), salt);
    QCOMPARE(m_env->setting("standalone_verifier"), verifier);
    // The local vault stays loaded and usable after the failure, with no need to sign in again.
    QCOMPARE(m_env->loaded().items.size(), 3);
    QVERIFY(!m_env->container->read(vaultCryptoServiceProvider).isUnlocked());

    // A second run sends every item again.
    m_server->failItemNumber = 0;
    QCOMPARE(migrate(), (Calls{{1, 3}, {2, 3}, {3, 3}}));
    // Three requests from the first run, the refused one included, plus three from the second.
    // Nothing remembers what was already uploaded, so a repeat starts from the first item.
    QCOMPARE(m_server->count("POST", "/api/ciphers"), 6);
    QCOMPARE(m_env->setting("vault_mode"), std::optional<QString>(vaultModeText(VaultMode::Server)));
}

void TestLocalMigrationService::failuresBeforeAnyUpload_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    // The number of requests shows how far a run got: 0 stops before any contact, 2 covers
    // prelogin and token, and 3 adds the folder.
    QTest::addColumn<int>("requests");
    QTest::newRow("wrong server password") << "password"
                                           << "Exception: invalid_credentials" << 2;
    QTest::newRow("local vault locked") << "locked"
                                        << "Bad state: Vault not unlocked" << 0;
    QTest::newRow("account without user key") << "noKey"
                                              << "Exception: sync_no_profile_key" << 2;
    QTest::newRow("folder refused") << "folder"
                                    << "HTTP 403" << 3;
}

void TestLocalMigrationService::failuresBeforeAnyUpload()
{
    QFETCH(QString, kind);
    QFETCH(QString, text);
    QFETCH(int, requests);
    saveLocalItems();
    const QByteArray localBefore = fileDigest(m_env->dbPath());
    QString password = account()["password"].toString();
    if (kind == "password")
        password = QStringLiteral("not the password");
    if (kind == "locked")
        m_env->vault().lock();
    // Sign-in succeeds, but the token answer carries no user key, so there is nothing to encrypt
    // the uploads with.
    if (kind == "noKey")
        m_server->setTokenExtras(QJsonObject());
    if (kind == "folder")
        m_server->failNext("POST", "/api/folders", 403, 1, R"({"message":"HTTP 403 forbidden"})");

    std::optional<LocalMigrationFailed> failure;
    // No progress may be reported in any of these cases, as each one stops before the first item.
    QCOMPARE(migrate(&failure, password), Calls());
    QVERIFY(failure);
    // Looks for the cause within the text, since the failure may wrap it in wording of its own.
    QVERIFY2(failure->displayText().contains(text), qPrintable(failure->displayText()));
    QCOMPARE(failure->uploaded(), 0);
    QCOMPARE(m_server->requests().size(), requests);
    QCOMPARE(m_server->count("POST", "/api/ciphers"), 0);
    QCOMPARE(m_env->setting("vault_mode"), std::optional<QString>(vaultModeText(VaultMode::Local)));
    QCOMPARE(fileDigest(m_env->dbPath()), localBefore);
    QVERIFY(!m_env->container->read(vaultCryptoServiceProvider).isUnlocked());
}

OLVARIN_TEST_GUILESS(TestLocalMigrationService)
#include "tst_local_migration_service.moc"
