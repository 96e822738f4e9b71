/*
 * Runs a MegaProvider against a fake MEGA server that listens on a local HTTP port, and checks
 * what the provider sends, stores and writes to disk. The fake's node list, recorded commands and
 * uploads are the shared state: a test arranges nodes or a forced answer, signs in, runs one
 * provider task to its end and then reads the record. Sign-in comes first because the other calls
 * take the session from the credentials store, which here sits on an in-memory keychain. Failures
 * are compared as display text, where an empty text means success. Server, keychain and provider
 * start afresh for every test and data row.
 */
#include "core/crypto/aes128.h"
#include "core/crypto/crypto_primitives.h"
#include "core/errors.h"
#include "features/cloud_backup/data/cloud_credentials_store.h"
#include "features/cloud_backup/data/mega_answer.h"
#include "features/cloud_backup/data/mega_crypto.h"
#include "features/cloud_backup/data/mega_provider.h"
#include "features/cloud_backup/domain/cloud_backup_naming.h"
#include "foundation/worker/worker_runner.h"
#include "support/await_task.h"
#include "support/fake_clock.h"
#include "support/fake_mega_server.h"
#include "support/in_memory_keychain.h"
#include "support/mega_fixtures.h"
#include "support/scoped_time_zone.h"
#include "support/test_http_server.h"
#include "test_main/olvarin_test.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

using namespace MegaCrypto;

namespace {

// Runs the task to its end and turns the outcome into text: the display text of a std::exception,
// or an empty string if nothing was thrown. The task's own result is dropped, so this suits calls
// whose failure is of interest. Anything not derived from std::exception passes through to the
// test.
template<typename T>
QString failureOf(QCoro::Task<T> task)
{
    try {
        awaitTask(std::move(task));
    } catch (const std::exception &error) {
        return displayTextOf(error);
    }
    return QString();
}

// An absent file and an empty one both give an empty array, so tests that care whether a file was
// created ask QFile::exists instead.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// WriteOnly truncates, so earlier content is replaced. The file is closed when the function
// returns, which gets the bytes to disk before the provider opens the path. A failing QVERIFY
// records the failure but leaves just this helper, not the calling test.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

class TestMegaProvider : public QObject
{
    Q_OBJECT

    TestHttpServer m_http;
    // Held by pointer because init() builds a new fake for each row, once the HTTP server listens.
    std::unique_ptr<FakeMegaServer> m_mega;
    InMemoryKeychain m_keychain;
    std::unique_ptr<CloudCredentialsStore> m_store;
    ThreadPoolWorkerRunner m_worker;
    // Nine hours east of Greenwich, with a clock that gives instants in UTC: the names must still
    // be in local time, as the other services write them.
    ScopedTimeZone m_tokyo{"Asia/Tokyo"};
    // 00:05 UTC is 09:05 in Tokyo on the same day, so an upload must be named
    // olvarin_backup_2025-03-01_09-05.db; a name built from the UTC time would end in 00-05.
    FakeClock m_clock{QDateTime(QDate(2025, 3, 1), QTime(0, 5), Qt::UTC)};
    // Holds plain pointers to the store, the worker and the clock. Being declared after them it is
    // destroyed before them, and cleanup() resets it earlier still.
    std::unique_ptr<MegaProvider> m_provider;
    QTemporaryDir m_dir;

    // Goes through the real login, then empties the command record so that a test counts its own
    // commands from zero. The provider's request numbering and the HTTP server's request list are
    // not reset by this.
    void signIn()
    {
        awaitTask(m_provider->login(m_mega->email(), m_mega->password()));
        m_mega->commands.clear();
    }

    // Picks the recorded commands whose "a" member equals the given name, in the order they
    // arrived. After signIn() this covers what came later, so first() and last() refer to the
    // test's own calls.
    QList<FakeMegaServer::Command> commandsNamed(const QString &a) const
    {
        QList<FakeMegaServer::Command> out;
        for (const auto &c : m_mega->commands)
            if (c.command.value("a").toString() == a)
                out.append(c);
        return out;
    }

    // The directory lives as long as the test object and is not emptied between tests, so a file
    // written by one row is still there for the next. Tests that depend on a file's old content
    // write it themselves first.
    QString path(const QString &name) const { return m_dir.filePath(name); }

    // Names are stored encrypted, so every folder node (t of 1) is opened with the account's
    // master key before the comparison. The type is tested first, which spares file nodes the
    // decryption. Results keep the order of the node list, so the newest folder is last.
    QList<QJsonObject> foldersNamed(const QString &name) const
    {
        QList<QJsonObject> out;
        for (const QJsonObject &node : m_mega->nodes)
            if (node.value("t").toInt() == 1
                && MegaAnswer::nodeName({.attributes = node.value("a").toString(), .key = node.value("k").toString()},
                                        m_mega->masterKey())
                       == name)
                out.append(node);
        return out;
    }

    // A file key and nonce wrapped as this system writes them, and the content encrypted with them.
    struct OwnFile
    {
        // Wrapped with the fake account's master key, so a provider signed in to that account can
        // unwrap it.
        QByteArray nodeKey;
        QByteArray encrypted;
    };
    // Each call draws its own key and nonce. The wrapper is given these two and nothing computed
    // from the content, so such a file carries no MAC of its bytes; the MAC test builds its node
    // key by hand for that reason.
    OwnFile ownFile(const QByteArray &content) const
    {
        const SecureBytes fileKey = generateFileKey();
        const QByteArray nonce = generateNonce();
        return {MegaAnswer::wrapFileKey(fileKey.view(), nonce, m_mega->masterKey()),
                aesCtrEncrypt(fileKey.view(), nonce, content)};
    }

private Q_SLOTS:
    // Qt Test calls this before each test function and each data row. The server must listen
    // before its base URL is handed to the provider. The keychain is emptied so that no session of
    // an earlier row counts as a sign-in.
    void init()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(m_http.listen());
        m_mega = std::make_unique<FakeMegaServer>(m_http);
        m_keychain = InMemoryKeychain();
        m_store = std::make_unique<CloudCredentialsStore>(m_keychain);
        m_provider = std::make_unique<MegaProvider>(
            MegaProvider::Dependencies{.store = m_store.get(), .worker = &m_worker, .clock = &m_clock},
            m_http.baseUrl());
    }

    // The provider goes first, while the server it talks to is still open. The HTTP server object
    // outlives the test, so its request list is cleared here; otherwise a test that expects no
    // traffic would see requests from an earlier one.
    void cleanup()
    {
        m_provider.reset();
        m_http.close();
        m_http.clearRequests();
    }

    // The e-mail goes out as typed; the hash is of its lower-case form, as the account's other
    // client computed it. The stored session is what that client derived from the same keys.
    void signInSendsTheTypedEmailAndStoresTheSession()
    {
        QVERIFY(!awaitTask(m_provider->isAuthenticated()));
        awaitTask(m_provider->login(m_mega->email(), m_mega->password()));
        // One "us" command signs in and one "ug" command fetches the public key; nothing else may
        // go out during login.
        QCOMPARE(m_mega->commands.size(), 2);
        const auto &us = m_mega->commands.first();
        QCOMPARE(us.command.value("user").toString(), QStringLiteral("User.Name@Example.COM"));
        QCOMPARE(us.command.value("uh").toString(),
                 megaFixture(QStringLiteral("passwords.json")).value("login").toObject().value("sent_uh").toString());
        // No session exists yet when the first command is sent.
        QVERIFY(us.sid.isEmpty());
        const TestHttpRequest &request = m_http.requests().first();
        // Compared as raw bytes, because a parsed object would not show the order of the members:
        // a, then user, then uh.
        QVERIFY(request.body.startsWith("[{\"a\":\"us\",\"user\":\"User.Name@Example.COM\",\"uh\":\""));
        QCOMPARE(request.header("content-type"), QByteArray("application/json"));
        // The account's public key is asked for with the new session before it is kept.
        QCOMPARE(m_mega->commands[1].command.value("a").toString(), QStringLiteral("ug"));
        QCOMPARE(m_mega->commands[1].sid, m_mega->sessionId());

        const QJsonObject stored = QJsonDocument::fromJson(m_keychain.entries().value("cloud_mega").toUtf8()).object();
        QCOMPARE(stored.value("email").toString(), m_mega->email());
        QCOMPARE(stored.value("session_id").toString(), m_mega->sessionId());
        // The key is compared after decoding, so the test looks at the 16 bytes the session
        // depends on and not at their text form.
        QCOMPARE(megaBase64Decode(stored.value("master_key").toString()), m_mega->masterKey());
        QVERIFY(awaitTask(m_provider->isAuthenticated()));

        awaitTask(m_provider->signOut());
        QVERIFY(!m_keychain.entries().contains("cloud_mega"));
        QVERIFY(!awaitTask(m_provider->isAuthenticated()));
        // Still the two commands of the login: neither asking for the sign-in state nor signing
        // out contacts the server.
        QCOMPARE(m_mega->commands.size(), 2);
    }

    // The private key comes wrapped without an integrity check: one altered on the server must
    // not decrypt the session challenge (what it gives back tells about the real key), and one
    // that is not the pair of the account's public key is not kept.
    void alteredOrForeignAccountKeyIsRefused_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("failure");
        // Tells how far the login gets. False means it stops after "us", with the session id
        // unused; true means "ug" was sent and its answer was then rejected.
        QTest::addColumn<bool>("sessionUsed");
        const QString altered = QStringLiteral("Exception: cloud_unexpected_answer (MEGA)");
        QTest::newRow("block of d altered") << "d" << altered << false;
        QTest::newRow("block of u altered") << "u" << altered << false;
        QTest::newRow("public key of another account") << "other"
                                                       << "Exception: cloud_unexpected_answer (MEGA)" << true;
        QTest::newRow("no public key") << "none"
                                       << "Exception: cloud_unexpected_answer (MEGA)" << true;
    }

    void alteredOrForeignAccountKeyIsRefused()
    {
        QFETCH(QString, fault);
        QFETCH(QString, failure);
        QFETCH(bool, sessionUsed);
        // p and q take 130 bytes each and d 258 in the unwrapped key, u the 130 after them.
        const auto alterBlock = [this](int block) {
            QByteArray wrapped = megaBase64Decode(m_mega->privk);
            wrapped[block * 16 + 3] = char(wrapped[block * 16 + 3] ^ 0x40);
            m_mega->privk = megaBase64Encode(wrapped);
        };
        if (fault == QLatin1String("d"))
            alterBlock(20);
        if (fault == QLatin1String("u"))
            alterBlock(36);
        if (fault == QLatin1String("other")) {
            // One bit changes and the length stays the same, so the answer still looks like a
            // public key but no longer pairs with the private one.
            QByteArray publicKey = megaBase64Decode(m_mega->pubk);
            publicKey[100] = char(publicKey[100] ^ 0x01);
            m_mega->pubk = megaBase64Encode(publicKey);
        }
        if (fault == QLatin1String("none"))
            m_mega->pubk.clear();
        QCOMPARE(failureOf(m_provider->login(m_mega->email(), m_mega->password())), failure);
        // Whatever the cause, a refused login leaves no trace in the keychain, so the next start
        // does not find half a session.
        QVERIFY(m_keychain.entries().isEmpty());
        QCOMPARE(commandsNamed("ug").size(), sessionUsed ? 1 : 0);
        QCOMPARE(m_mega->commands.size(), sessionUsed ? 2 : 1);
    }

    // A stored session id of another form is no sign-in: nothing goes out with it.
    void storedSessionOfAnotherFormIsNoSignIn()
    {
        // E-mail and master key are the account's own, which leaves the session id as the sole
        // reason to refuse. Put into a URL query unescaped, its "&" would start a further
        // parameter.
        awaitTask(m_store->saveMegaSession(m_mega->email(), megaBase64Encode(m_mega->masterKey()),
                                           QStringLiteral("sid&n=other")));
        // The file exists, so the failure expected below cannot come from reading it.
        writeFile(path("vault.db"), "data");
        QCOMPARE(failureOf(m_provider->uploadBackup(path("vault.db"))),
                 QStringLiteral("Exception: cloud_not_connected (MEGA)"));
        QVERIFY(m_mega->commands.isEmpty());
    }

    // An empty password column stands for the account's right password, so that the forced answer
    // alone causes the failure.
    void refusedOrBrokenSignIn_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("failure");
        QTest::newRow("wrong password") << QByteArray() << "wrong"
                                        << "Exception: mega_sign_in_refused (-9)";
        QTest::newRow("error member") << QByteArray("[{\"e\":-16}]") << ""
                                      << "Exception: mega_sign_in_refused (-16)";
        QTest::newRow("bare error number") << QByteArray("[-9]") << ""
                                           << "Exception: mega_sign_in_refused (-9)";
        // The code is shown as the number it came as; squeezing 1e99 into an integer would report
        // some other code.
        QTest::newRow("code beyond whole numbers") << QByteArray("[{\"e\":1e99}]") << ""
                                                   << "Exception: mega_sign_in_refused (1e+99)";
        // An error number inside the array answers the sign-in command and reads as a refusal. A
        // bare number in place of the array is reported as a general error instead.
        QTest::newRow("whole answer an error") << QByteArray("-3") << ""
                                               << "Exception: mega_error (-3)";
        QTest::newRow("not an array") << QByteArray("{}") << ""
                                      << "Exception: cloud_unexpected_answer (MEGA)";
        QTest::newRow("members missing") << QByteArray("[{}]") << ""
                                         << "Exception: cloud_unexpected_answer (MEGA)";
        QTest::newRow("key of another type") << QByteArray("[{\"k\":5,\"privk\":\"\",\"csid\":\"\"}]") << ""
                                             << "Exception: cloud_unexpected_answer (MEGA)";
    }

    void refusedOrBrokenSignIn()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, password);
        QFETCH(QString, failure);
        m_mega->forcedAnswer = answer;
        QCOMPARE(failureOf(m_provider->login(m_mega->email(), password.isEmpty() ? m_mega->password() : password)),
                 failure);
        QVERIFY(m_keychain.entries().isEmpty());
    }

    // Starts at the second command and compares neighbours, so the first number is left open while
    // a gap or a repeat fails.
    void requestNumbersCountUp()
    {
        signIn();
        awaitTask(m_provider->listBackups());
        awaitTask(m_provider->listBackups());
        // Guards the loops below, which would pass without checking anything if the two listings
        // had recorded nothing.
        QVERIFY(m_mega->commands.size() >= 4);
        for (int i = 1; i < m_mega->commands.size(); ++i)
            QCOMPARE(m_mega->commands[i].id.toLongLong(), m_mega->commands[i - 1].id.toLongLong() + 1);
        for (const auto &c : m_mega->commands)
            QCOMPARE(c.sid, m_mega->sessionId());
    }

    void withoutSignInNothingIsSent()
    {
        writeFile(path("vault.db"), "data");
        // The three calls run to their end while the list is built, before the first comparison.
        // The check after the loop looks at raw HTTP requests and not at commands, so a file
        // transfer would be noticed too.
        for (const QString &failure :
             {failureOf(m_provider->uploadBackup(path("vault.db"))), failureOf(m_provider->listBackups()),
              failureOf(m_provider->downloadBackup("H1", path("out.db")))})
            QCOMPARE(failure, QStringLiteral("Exception: cloud_not_connected (MEGA)"));
        QVERIFY(m_http.requests().isEmpty());
    }

    void backupFolderFoundOrCreated_data()
    {
        QTest::addColumn<QString>("layout");
        // True where no readable folder of the right name lies directly below the root. A match
        // deeper down does not count, and a folder that cannot be decrypted is passed over without
        // failing the upload.
        QTest::addColumn<bool>("creates");
        QTest::newRow("none yet") << "none" << true;
        QTest::newRow("below the root") << "root" << false;
        QTest::newRow("two below the root: the first") << "two" << false;
        QTest::newRow("only in a subfolder") << "nested" << true;
        QTest::newRow("unreadable folder of another client") << "foreign" << true;
    }

    void backupFolderFoundOrCreated()
    {
        QFETCH(QString, layout);
        QFETCH(bool, creates);
        QString expected;
        if (layout == "root" || layout == "two") {
            expected = m_mega->addFolder(FakeMegaServer::kRootHandle, "Olvarin Backups");
            if (layout == "two")
                m_mega->addFolder(FakeMegaServer::kRootHandle, "Olvarin Backups");
        } else if (layout == "nested") {
            // The inner call creates "Other" and returns its handle, which becomes the parent of
            // the second folder.
            m_mega->addFolder(m_mega->addFolder(FakeMegaServer::kRootHandle, "Other"), "Olvarin Backups");
        } else if (layout == "foreign") {
            m_mega->nodes.append(QJsonObject{
                {"h", "FOREIGN"}, {"p", FakeMegaServer::kRootHandle}, {"t", 1}, {"a", "AAAA"}, {"k", "someone:AAAA"}});
        }
        signIn();
        writeFile(path("vault.db"), "SQLite format 3");
        awaitTask(m_provider->uploadBackup(path("vault.db")));
        // Listing after the upload must not create a folder of its own; the puts are counted
        // afterwards, so an extra one would show.
        awaitTask(m_provider->listBackups());

        const auto puts = commandsNamed("p");
        // One put for the file, and one before it for a new folder.
        QCOMPARE(puts.size(), creates ? 2 : 1);
        if (creates) {
            const QJsonObject folder = puts.first().command;
            QCOMPARE(folder.value("t").toString(), QString(FakeMegaServer::kRootHandle));
            const QJsonObject node = folder.value("n").toArray().first().toObject();
            QCOMPARE(node.value("t").toInt(), 1);
            // A folder node has a key of 16 bytes, while a file node carries 32 because the nonce
            // is wrapped along with the key.
            QCOMPARE(megaBase64Decode(node.value("k").toString()).size(), 16);
            // In the "nested" row this finds two folders. The one just made is last, and its
            // parent handle proves that it lies below the root.
            const QList<QJsonObject> made = foldersNamed("Olvarin Backups");
            QCOMPARE(made.last().value("p").toString(), QString(FakeMegaServer::kRootHandle));
            expected = made.last().value("h").toString();
        }
        QCOMPARE(puts.last().command.value("t").toString(), expected);
    }

    // A node list without a root is a broken answer, not an empty account: the listing has to fail
    // and must not report that there are no backups.
    void rootMissingFails()
    {
        m_mega->nodes.clear();
        signIn();
        QCOMPARE(failureOf(m_provider->listBackups()), QStringLiteral("Exception: cloud_unexpected_answer (MEGA)"));
    }

    void uploadThenDownloadGivesTheOriginalBytes()
    {
        signIn();
        // 200 * 1024 + 7 is 204807 bytes, 7 more than a multiple of 16, so the content ends in a
        // partial cipher block. Counter mode keeps the length, which is why the stored size must
        // equal the original one.
        const QByteArray original = randomBytes(200 * 1024 + 7);
        writeFile(path("vault.db"), original);
        const QString id = awaitTask(m_provider->uploadBackup(path("vault.db")));

        QCOMPARE(m_mega->uploads.size(), 1);
        const QByteArray stored = m_mega->uploads.first();
        QCOMPARE(stored.size(), original.size());
        QVERIFY(stored != original);
        QCOMPARE(commandsNamed("u").first().command.value("s").toInteger(), original.size());
        const QJsonObject node = commandsNamed("p").last().command.value("n").toArray().first().toObject();
        QCOMPARE(node.value("t").toInt(), 0);
        QCOMPARE(megaBase64Decode(node.value("k").toString()).size(), 32);
        // The node must name the handle the upload was recorded under; this ties the new file
        // entry to the bytes sent before it.
        QCOMPARE(node.value("h").toString(), m_mega->uploads.firstKey());

        const QList<CloudBackupFile> listed = awaitTask(m_provider->listBackups());
        QCOMPARE(listed.size(), 1);
        QCOMPARE(listed.first().id, id);
        QCOMPARE(listed.first().name, QStringLiteral("olvarin_backup_2025-03-01_09-05.db"));

        writeFile(path("restored.db"), "old content");
        awaitTask(m_provider->downloadBackup(id, path("restored.db")));
        QCOMPARE(fileBytes(path("restored.db")), original);
    }

    // Files are added oldest first, so the expected order cannot come from the server's own order.
    // The foreign entries bear later timestamps than the backups and would head the list if the
    // name, folder or key check let them through.
    void listingSkipsForeignAndOrdersNewestFirst()
    {
        const QString folder = m_mega->addFolder(FakeMegaServer::kRootHandle, "Olvarin Backups");
        const QString older = m_mega->addFile(folder, "olvarin_backup_2024-01-01_10-00.db", ownFile("a").nodeKey, {},
                                              1704103200);
        const QString newer = m_mega->addFile(folder, "olvarin_backup_2025-01-01_10-00.db", ownFile("b").nodeKey, {},
                                              1735725600);
        // Added without a timestamp: its date reads as second 0 of the epoch, which sorts it last.
        const QString undated = m_mega->addFile(folder, "olvarin_backup_undated.db", ownFile("c").nodeKey);
        m_mega->addFile(folder, "notes.txt", ownFile("d").nodeKey, {}, 1800000000);
        m_mega->addFile(FakeMegaServer::kRootHandle, "olvarin_backup_elsewhere.db", ownFile("e").nodeKey, {},
                        1800000000);
        // Another client's node: a key text of another length and attributes it alone reads.
        m_mega->nodes.append(QJsonObject{
            {"h", "FOREIGN"}, {"p", folder}, {"t", 0}, {"a", "AAAA"}, {"k", "someone:AAAAAAAA"}, {"ts", 1900000000}});
        signIn();
        const QList<CloudBackupFile> listed = awaitTask(m_provider->listBackups());
        QStringList ids;
        for (const CloudBackupFile &file : listed)
            ids << file.id;
        QCOMPARE(ids, (QStringList{newer, older, undated}));
        QCOMPARE(listed.last().modified.toSecsSinceEpoch(), 0);
        QCOMPARE(listed.first().modified.toSecsSinceEpoch(), 1735725600);
    }

    // Two columns steer the fake server. A stated size of -1 keeps the true size, -2 leaves it out
    // and 500 replaces it; a served count of -1 sends the whole file. An empty failure text means
    // success in the last row, but "some failure, wording open" in the second.
    void downloadIsCheckedBeforeItIsWritten_data()
    {
        QTest::addColumn<qint64>("stated");
        QTest::addColumn<qint64>("served");
        QTest::addColumn<QString>("failure");
        QTest::newRow("cut off") << qint64(-1) << qint64(100) << "Exception: download_incomplete (100 of 1000 bytes)";
        QTest::newRow("longer than stated") << qint64(500) << qint64(-1) << "";
        QTest::newRow("no size stated") << qint64(-2) << qint64(-1) << "";
    }

    void downloadIsCheckedBeforeItIsWritten()
    {
        QFETCH(qint64, stated);
        QFETCH(qint64, served);
        QFETCH(QString, failure);
        const QString folder = m_mega->addFolder(FakeMegaServer::kRootHandle, "Olvarin Backups");
        const QByteArray content = randomBytes(1000);
        const OwnFile file = ownFile(content);
        const QString id = m_mega->addFile(folder, "olvarin_backup_2025-01-01_10-00.db", file.nodeKey, file.encrypted,
                                           1);
        m_mega->statedDownloadSize = stated;
        m_mega->servedDownloadBytes = served;
        signIn();
        writeFile(path("restored.db"), "old content");
        const QString result = failureOf(m_provider->downloadBackup(id, path("restored.db")));
        // Without a stated size there is nothing to compare the length with, so the download goes
        // through and replaces the old file.
        if (stated == -2) {
            QCOMPARE(result, QString());
            QCOMPARE(fileBytes(path("restored.db")), content);
            return;
        }
        if (failure.isEmpty())
            QVERIFY2(!result.isEmpty(), "an answer longer than the stated size must fail");
        else
            QCOMPARE(result, failure);
        // The refused answer must not reach the target: the file the user already had stays byte
        // for byte.
        QCOMPARE(fileBytes(path("restored.db")), QByteArray("old content"));
    }

    // A node key from another client carries the file's condensed MAC: a file whose bytes do not
    // give it is refused before anything is written.
    void downloadChecksTheFileMac_data()
    {
        QTest::addColumn<bool>("altered");
        QTest::newRow("MAC matches") << false;
        QTest::newRow("one byte changed on the server") << true;
    }

    void downloadChecksTheFileMac()
    {
        QFETCH(bool, altered);
        const QJsonObject fixture = megaFixture(QStringLiteral("file_mac.json"));
        const QByteArray key = QByteArray::fromHex(fixture.value("key_hex").toString().toLatin1());
        const QByteArray nonce = QByteArray::fromHex(fixture.value("nonce_hex").toString().toLatin1());
        const QByteArray mac = QByteArray::fromHex(fixture.value("mac_hex").toString().toLatin1());
        QByteArray content(fixture.value("length").toInt(), Qt::Uninitialized);
        // The fixture's MAC belongs to exactly this pattern, so formula and length must stay in
        // step with it. Byte 36, for example, is 252 % 251 = 1.
        for (qsizetype i = 0; i < content.size(); ++i)
            content[i] = char((7 * i) % 251);
        // Builds the 32-byte node key by hand: the first half is the wrapped file key, the second
        // the wrapped nonce followed by the MAC.
        const QByteArray nodeKey = aesEcbEncrypt(m_mega->masterKey(), key)
                                   + aesEcbEncrypt(m_mega->masterKey(), nonce + mac);
        QByteArray encrypted = aesCtrEncrypt(key, nonce, content);
        // Changes one bit and keeps the length, so a size check cannot notice it and the MAC has
        // to. The fixture's length must be above 300000 for this index to be valid.
        if (altered)
            encrypted[300000] = char(encrypted[300000] ^ 0x01);
        const QString folder = m_mega->addFolder(FakeMegaServer::kRootHandle, "Olvarin Backups");
        const QString id = m_mega->addFile(folder, "olvarin_backup_2025-01-01_10-00.db", nodeKey, encrypted, 1);
        signIn();
        writeFile(path("restored.db"), "old content");
        const QString result = failureOf(m_provider->downloadBackup(id, path("restored.db")));
        QCOMPARE(result, altered ? QStringLiteral("Exception: cloud_download_damaged (MEGA)") : QString());
        QCOMPARE(fileBytes(path("restored.db")), altered ? QByteArray("old content") : content);
    }

    void transferAddressesOfOtherSchemesAreRefused_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("file") << "file:///etc/passwd";
        QTest::newRow("other scheme") << "ftp://127.0.0.1/x";
        QTest::newRow("relative") << "/dl/x";
    }

    // The fake hands out the same address for upload and download, so one row covers both
    // directions. Neither may send file bytes or create the target, even though the session and
    // the node are in order.
    void transferAddressesOfOtherSchemesAreRefused()
    {
        QFETCH(QString, address);
        const QString folder = m_mega->addFolder(FakeMegaServer::kRootHandle, "Olvarin Backups");
        const OwnFile file = ownFile("content");
        const QString id = m_mega->addFile(folder, "olvarin_backup_2025-01-01_10-00.db", file.nodeKey, file.encrypted,
                                           1);
        m_mega->transferAddress = address;
        signIn();
        writeFile(path("vault.db"), "data");
        const QString refused = QStringLiteral("Exception: cloud_unexpected_answer (MEGA)");
        QCOMPARE(failureOf(m_provider->uploadBackup(path("vault.db"))), refused);
        QCOMPARE(failureOf(m_provider->downloadBackup(id, path("out.db"))), refused);
        QVERIFY(m_mega->uploads.isEmpty());
        QVERIFY(!QFile::exists(path("out.db")));
    }
};

// The class is declared in a .cpp file, so the .moc include has to follow it; Qt Test finds the
// slots through the code in there.
OLVARIN_TEST_GUILESS(TestMegaProvider)
#include "tst_mega_provider.moc"
