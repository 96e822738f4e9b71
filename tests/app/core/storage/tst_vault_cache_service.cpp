/*
 * Tests the encrypted cache of the last server answer and the queue of unsent writes, both kept in
 * one SQLite file. Cases write through VaultCacheService and look at the file from outside with
 * the sqlite3 tool, or change the file with that tool and see what the service makes of it. The
 * encryption service gets its key from the in-memory keychain, so the same keychain reopens old
 * rows and a new one makes them unreadable. Further cases cover the blob's layout, the upgrade
 * from older schemas, reopening, and the separation of rows by owner. The data directory is chosen
 * through the environment before a test runs.
 */
#include "core/storage/db_crypto_service.h"
#include "core/storage/secure_storage_service.h"
#include "core/storage/vault_cache_service.h"
#include "support/in_memory_keychain.h"
#include "platform/preferences/preferences_store.h"

#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <QCoroTask>

#include "support/await_task.h"
#include "test_main/olvarin_test.h"

namespace {

// Gives the cases here one common limit, passed explicitly, in place of awaitTask's default.
template<typename T>
T await(QCoro::Task<T> &&task)
{
    return awaitTask(std::move(task), 60000);
}

// Runs the sqlite3 tool on the cache file; its standard output, trimmed.
QString sqlite(const QString &sql)
{
    // Runs as a separate process with its own connection, so it sees committed rows and nothing
    // the service merely holds in memory. Error text goes to the other output stream and is not
    // returned, so a failed statement looks like an empty result.
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {VaultCacheService::databasePath(), sql});
    p.waitForFinished(120000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

} // namespace

class TestVaultCacheService : public QObject
{
    Q_OBJECT
private:
    // Kept for the whole run; the cases use separate directories below it.
    QTemporaryDir m_home;
    std::shared_ptr<InMemoryKeychain> m_keychain;
    std::shared_ptr<SecureStorageService> m_storage;

    // Builds a new service from the current m_storage, so two calls in one test show whether the
    // key is kept. Tests hold the result in a variable declared before the cache, which makes it
    // outlive the cache built on it.
    std::shared_ptr<DbCryptoService> crypto() { return await(buildDbCryptoService(*m_storage)); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // Skipping in initTestCase() skips the whole class, so the cases need not look for the
        // tool themselves.
        if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
            QSKIP("the sqlite3 tool is needed to look into the cache file");
    }

    void init()
    {
        // A fresh app-data dir and keychain for every case.
        const QString data = m_home.filePath(QString::number(QDateTime::currentMSecsSinceEpoch())
                                             + QTest::currentTestFunction());
        // Must be set before the database path is asked for, since that path follows the
        // environment. Rows of one data-driven test share the function name; the time in the
        // directory name sets them apart.
        qputenv("XDG_DATA_HOME", data.toUtf8());
        m_keychain = std::make_shared<InMemoryKeychain>();
        m_storage = std::make_shared<SecureStorageService>(std::make_shared<PreferencesStore>(data + "/prefs.ini"),
                                                           m_keychain);
    }

    void keyIsMadeOnceAndKept()
    {
        auto first = crypto();
        QCOMPARE(m_keychain->entries().size(), 1);
        const QString stored = m_keychain->entries().first();
        // 32 bytes in padded Base64 take 11 groups of 4 characters, which is 44.
        QCOMPARE(stored.size(), 44);
        // The URL-safe alphabet has "-" and "_" in place of these two characters.
        QVERIFY(!stored.contains('+') && !stored.contains('/'));
        const QString blob = await(first->encrypt(QStringLiteral("hello ✓")));

        auto second = crypto();
        // The second build must find the stored key instead of making another; a replaced key
        // would leave blobs written earlier unreadable.
        QCOMPARE(m_keychain->entries().first(), stored);
        QCOMPARE(await(second->decrypt(blob)), QStringLiteral("hello ✓"));
    }

    void blobBoundaries()
    {
        auto c = crypto();
        const QString empty = await(c->encrypt(QString()));
        const QByteArray bytes = QByteArray::fromBase64(empty.toLatin1(), QByteArray::Base64UrlEncoding);
        // Empty text leaves just the frame: a 12-byte nonce and a 16-byte authentication tag, 28
        // bytes together. This is the shortest blob that can be valid.
        QCOMPARE(bytes.size(), 28);
        QCOMPARE(await(c->decrypt(empty)), QString());

        // One byte short of the frame. It has to be refused by its length with a coded error,
        // before nonce and tag are cut out of it.
        const QString short27 = QString::fromLatin1(bytes.left(27).toBase64(QByteArray::Base64UrlEncoding));
        try {
            await(c->decrypt(short27));
            QFAIL("a 27-byte blob decrypted");
        } catch (const CodedException &e) {
            QCOMPARE(e.code(), QStringLiteral("cache_unreadable"));
        }
        QByteArray tampered = bytes;
        // Bytes 0 to 11 are the nonce and 12 to 27 the tag here, so index 14 lies in the tag.
        // Flipping a single bit must make authentication fail instead of giving altered text.
        tampered[14] = char(tampered[14] ^ 1);
        QVERIFY_THROWS_EXCEPTION(
            std::exception, await(c->decrypt(QString::fromLatin1(tampered.toBase64(QByteArray::Base64UrlEncoding)))));
        // A service built without a key refuses to encrypt.
        QVERIFY_THROWS_EXCEPTION(StateError, await(DbCryptoService().encrypt("x")));
    }

    void schemaAndRoundTrip()
    {
        auto c = crypto();
        VaultCacheService cache(*c);
        // An empty cache answers nullopt, which differs from a stored empty text. These calls also
        // come first so that the file and its tables exist when the sqlite3 tool looks.
        QCOMPARE(await(cache.loadRawSync()), std::nullopt);
        QCOMPARE(await(cache.countPendingWrites()), 0);
        QCOMPARE(sqlite("PRAGMA user_version"), QStringLiteral("3"));
        // The tool prints the CREATE statements as they were written, so even a change in their
        // spacing or column order shows up here.
        const QString schema = sqlite(".schema");
        QVERIFY2(schema.contains("CREATE TABLE sync_cache (id INTEGER PRIMARY KEY, raw_json TEXT NOT NULL, "
                                 "synced_at TEXT NOT NULL, owner TEXT NOT NULL DEFAULT '')"),
                 qPrintable(schema));
        QVERIFY2(schema.contains("CREATE TABLE write_queue (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                                 "cipher_id TEXT NOT NULL, action TEXT NOT NULL, payload_json TEXT NOT NULL, "
                                 "created_at TEXT NOT NULL, owner TEXT NOT NULL DEFAULT '')"),
                 qPrintable(schema));

        await(cache.saveRawSync(QStringLiteral(R"({"a":1})")));
        await(cache.saveRawSync(QStringLiteral("{\"a\":2, \"name\":\"O'Brien; DROP TABLE x\"}")));
        // The tool separates columns with "|": one row, with id 1. Saving twice replaced the
        // answer instead of adding a second one.
        QCOMPARE(sqlite("SELECT COUNT(*), MIN(id) FROM sync_cache"), QStringLiteral("1|1"));
        // The time is stored with milliseconds and without a zone suffix, for example
        // 2000-01-01T00:00:00.000.
        QVERIFY(QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}$")
                    .match(sqlite("SELECT synced_at FROM sync_cache"))
                    .hasMatch());
        QCOMPARE(await(cache.loadRawSync()), QStringLiteral("{\"a\":2, \"name\":\"O'Brien; DROP TABLE x\"}"));
    }

    // The answer's bytes as received are stored as the same text as its decoded form.
    void answerBytesReadBackAsText_data()
    {
        QTest::addColumn<QByteArray>("utf8");
        QTest::newRow("ascii") << QByteArray(R"({"a":1})");
        QTest::newRow("non-ascii") << QStringLiteral(R"({"name":"Ünïcødé ☕ 😀"})").toUtf8();
        QTest::newRow("empty") << QByteArray();
        // Large answers are sealed in slices of 48 KiB: around and across their edges.
        QTest::newRow("one whole slice") << QByteArray(3 * 16 * 1024, 'a');
        // 3 * 16 * 1024 is 49152, which divides by 3, so a whole slice becomes 65536 Base64
        // characters without padding. The extra byte forces a second slice that does need padding.
        QTest::newRow("slice and one byte") << QByteArray(3 * 16 * 1024 + 1, 'b');
        QString mixed;
        // size() counts UTF-16 units, and the UTF-8 form has more bytes than that. The text
        // therefore passes 120000 bytes, more than two slices of 49152, and its multi-byte
        // characters do not line up with the slice edges.
        while (mixed.size() < 120000)
            mixed += QStringLiteral("Ünïcødé ☕ 😀 %1,").arg(mixed.size());
        QTest::newRow("several slices, characters across edges") << mixed.toUtf8();
    }
    void answerBytesReadBackAsText()
    {
        QFETCH(QByteArray, utf8);
        auto c = crypto();
        VaultCacheService cache(*c);
        // An earlier answer is stored through the text path, so the sealed one has to replace it
        // and the row count must stay 1.
        await(cache.saveRawSync(QStringLiteral("older")));
        // Sealing and saving are separate steps: the first turns the bytes into a sealed value,
        // the second writes that value to the table.
        await(cache.saveSealedRawSync(await(cache.sealRawSync(utf8))));
        // For the empty row this expects an optional that holds an empty text, not nullopt: an
        // empty answer is still an answer.
        QCOMPARE(await(cache.loadRawSync()), std::optional<QString>(QString::fromUtf8(utf8)));
        QCOMPARE(sqlite("SELECT COUNT(*) FROM sync_cache"), QStringLiteral("1"));
    }

    // The memory of one stored answer is used again for the next: a shorter one after a long one
    // keeps nothing of it.
    void shorterAnswerAfterLonger()
    {
        auto c = crypto();
        VaultCacheService cache(*c);
        // 200000 bytes are four slices of 49152 (196608) and a fifth, partly filled one.
        const QByteArray longer(200000, 'x');
        // Long and short answers alternate, so a leftover tail of the long one would show behind
        // "{}" or "[1]", and growing again after shrinking is covered too.
        for (const QByteArray &text : {longer, QByteArray("{}"), longer, QByteArray("[1]")}) {
            await(cache.saveSealedRawSync(await(cache.sealRawSync(text))));
            QCOMPARE(await(cache.loadRawSync()), std::optional<QString>(QString::fromUtf8(text)));
        }
        // The text path must replace an answer that was stored through the sealed path as well.
        await(cache.saveRawSync(QStringLiteral("[2]")));
        QCOMPARE(await(cache.loadRawSync()), std::optional<QString>(QStringLiteral("[2]")));
    }

    // The stored blob, read with the sqlite3 tool, opens under Python's AESGCM with the keychain's key.
    void blobOpensInPython_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("short") << QStringLiteral(R"({"profile":{"key":"2.x"},"name":"Ünïcødé ☕"})");
        QString large = QStringLiteral(R"({"ciphers":[)");
        for (int i = 0; large.size() < 200000; ++i)
            large += QStringLiteral(R"({"id":"item-%1","name":"Ünïcødé ☕ %1"},)").arg(i);
        // The loop leaves a comma after its last item; the empty object closes the list so that
        // the text is valid JSON.
        large += QStringLiteral("{}]}");
        QTest::newRow("several slices") << large;
    }
    void blobOpensInPython()
    {
        QFETCH(QString, text);
        QProcess probe;
        // Importing the module is the whole check: the exit code is non-zero when it is missing,
        // and waiting fails when python3 cannot be started.
        probe.start("python3", {"-c", "from cryptography.hazmat.primitives.ciphers.aead import AESGCM"});
        if (!probe.waitForFinished(120000) || probe.exitCode() != 0)
            QSKIP("python3 with cryptography is not available");

        auto c = crypto();
        VaultCacheService cache(*c);
        await(cache.saveRawSync(text));
        const QString blob = sqlite("SELECT raw_json FROM sync_cache WHERE id = 1");
        const QString key = m_keychain->entries().first();

        QProcess python;
        // Spells out the blob's layout independently of the app's code: URL-safe Base64 around a
        // 12-byte nonce, then the ciphertext with its tag at the end, without associated data. A
        // change to that layout on the app's side fails here even if its own encrypting and
        // decrypting still agree.
        const QString script = QStringLiteral(
            "import base64, sys\n"
            "from cryptography.hazmat.primitives.ciphers.aead import AESGCM\n"
            "key = base64.urlsafe_b64decode(sys.argv[1]); raw = base64.urlsafe_b64decode(sys.stdin.read().strip())\n"
            "sys.stdout.buffer.write(AESGCM(key).decrypt(raw[:12], raw[12:], None))\n");
        python.start("python3", {"-c", script, key});
        // The blob goes through standard input because one of this size may exceed what the system
        // allows for a single argument. Closing the channel lets the script's read() finish.
        python.write(blob.toLatin1());
        python.closeWriteChannel();
        QVERIFY(python.waitForFinished(120000));
        QCOMPARE(python.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(python.readAllStandardOutput()), text);
    }

    void unreadableValuesAreDropped()
    {
        {
            // The inner scope closes the first cache before the key is replaced.
            auto c = crypto();
            VaultCacheService cache(*c);
            await(cache.saveRawSync(QStringLiteral("{}")));
            await(cache.enqueueWrite("c1", QJsonObject{{"name", "2.a|b|c"}}));
        }
        // Every setting deleted: a new key is made; the old values no longer open.
        m_keychain = std::make_shared<InMemoryKeychain>();
        // The data directory is unchanged, so the same database file is used again; just the
        // keychain and the preferences file are new.
        m_storage = std::make_shared<SecureStorageService>(
            std::make_shared<PreferencesStore>(QString::fromUtf8(qgetenv("XDG_DATA_HOME")) + "/prefs2.ini"),
            m_keychain);
        auto c = crypto();
        VaultCacheService cache(*c);
        // Counting does not open the payloads, so a row that can no longer be decrypted is still
        // counted until the queue is loaded.
        QCOMPARE(await(cache.countPendingWrites()), 1);
        QCOMPARE(await(cache.loadRawSync()), std::nullopt);
        // Loading did more than answer nullopt: it deleted the row it could not open.
        QCOMPARE(sqlite("SELECT COUNT(*) FROM sync_cache"), QStringLiteral("0"));
        // Loading the queue drops the unreadable write in the same way, which brings the count
        // below to 0.
        QVERIFY(await(cache.loadWriteQueue()).isEmpty());
        QCOMPARE(await(cache.countPendingWrites()), 0);
    }

    void queueKeepsCreationOrder()
    {
        auto c = crypto();
        VaultCacheService cache(*c);
        // Both writes for item-1 must stay in the queue; a later one does not replace an earlier
        // one for the same item.
        await(cache.enqueueWrite("item-1", QJsonObject{{"name", "first"}}));
        await(cache.enqueueWrite("item-1", QJsonObject{{"name", "second"}}));
        await(cache.enqueueWrite("item-2", QJsonObject{{"name", "third"}}));
        // A clock set back between two saves must not reorder them.
        sqlite("UPDATE write_queue SET created_at = '2000-01-01T00:00:00.000' WHERE id = 3");
        // A damaged row is deleted when read; the others stay.
        sqlite("INSERT INTO write_queue (cipher_id, action, payload_json, created_at) "
               "VALUES ('bad', 'update', 'not-a-blob', '1999-01-01T00:00:00.000')");
        // Three good rows and the damaged one, which has not been read yet.
        QCOMPARE(await(cache.countPendingWrites()), 4);

        const QList<QueuedWrite> queue = await(cache.loadWriteQueue());
        QCOMPARE(queue.size(), 3);
        QCOMPARE(queue.at(0).payload.value("name").toString(), QStringLiteral("first"));
        QCOMPARE(queue.at(1).payload.value("name").toString(), QStringLiteral("second"));
        // Order follows the row id and not created_at: item-2 stays last although its time was set
        // back to the year 2000.
        QCOMPARE(queue.at(2).cipherId, QStringLiteral("item-2"));
        QCOMPARE(queue.at(0).action, QStringLiteral("update"));
        QCOMPARE(await(cache.countPendingWrites()), 3);

        await(cache.removeQueuedWrite(queue.at(1).id));
        // The middle write had id 2; removing it must leave ids 1 and 3 alone, although 1 belongs
        // to the same item.
        QCOMPARE(sqlite("SELECT id FROM write_queue ORDER BY id"), QStringLiteral("1\n3"));
    }

    void updateRawSyncChangesOrDiscards()
    {
        auto c = crypto();
        VaultCacheService cache(*c);
        // Without a stored answer there is nothing to change, so the callback must not run and the
        // call ends quietly.
        await(cache.updateRawSync([](QJsonObject &) { QFAIL("called without a stored answer"); }));

        await(cache.saveRawSync(QStringLiteral(R"({"ciphers":[{"id":"a"},{"id":"b"}]})")));
        await(cache.updateRawSync([](QJsonObject &o) {
            QJsonArray ciphers = o.value("ciphers").toArray();
            ciphers.removeAt(0);
            o.insert("ciphers", ciphers);
        }));
        // Parsed objects are compared because the rewritten text may differ in spacing or key
        // order.
        QCOMPARE(QJsonDocument::fromJson(await(cache.loadRawSync())->toUtf8()).object(),
                 QJsonDocument::fromJson(R"({"ciphers":[{"id":"b"}]})").object());

        // A failing change leaves no half-changed answer behind.
        await(cache.updateRawSync([](QJsonObject &o) {
            // The object is changed before the throw, so keeping it would store a half-made
            // change. The exception does not reach the caller; the stored answer is discarded, and
            // the next load returns nullopt.
            o.insert("half", true);
            throw std::runtime_error("mutator failed");
        }));
        QCOMPARE(await(cache.loadRawSync()), std::nullopt);

        // A valid JSON array is not the object a change works on, so it is discarded in the same
        // way.
        await(cache.saveRawSync(QStringLiteral("[1,2]")));
        await(cache.updateRawSync([](QJsonObject &) {}));
        QCOMPARE(await(cache.loadRawSync()), std::nullopt);
    }

    // Queued writes and the answer outlive the service, also across the change of a file kept
    // with a rollback journal to write-ahead logging; closed, the cache is one plain file again.
    void reopenKeepsQueueAndAnswer_data()
    {
        QTest::addColumn<bool>("rollbackJournal");
        QTest::newRow("file of this version") << false;
        QTest::newRow("older file with a rollback journal") << true;
    }
    void reopenKeepsQueueAndAnswer()
    {
        QFETCH(bool, rollbackJournal);
        auto c = crypto();
        const QString answer = QStringLiteral(R"({"ciphers":[{"id":"a"}]})");
        {
            // The scope ends the first service; what follows depends on its connection being
            // closed.
            VaultCacheService cache(*c);
            await(cache.enqueueWrite("item-1", QJsonObject{{"name", "first"}}));
            await(cache.saveRawSync(answer));
            await(cache.enqueueWrite("item-2", QJsonObject{{"name", "second"}}));
            // Write-ahead logging is recorded in the file itself, so another process can ask for
            // it.
            QCOMPARE(sqlite("PRAGMA journal_mode"), QStringLiteral("wal"));
            // Another reader sees every committed row while the service holds the file.
            QCOMPARE(sqlite("SELECT cipher_id FROM write_queue ORDER BY id"), QStringLiteral("item-1\nitem-2"));
        }
        const QString path = VaultCacheService::databasePath();
        // SQLite copies the log into the database and removes the -wal file when the last
        // connection closes cleanly. One still here would mean a connection was left open.
        QVERIFY(!QFile::exists(path + "-wal"));
        // Leaving write-ahead logging needs the file to itself, so this runs while no service has
        // it open.
        if (rollbackJournal)
            QCOMPARE(sqlite("PRAGMA journal_mode = DELETE"), QStringLiteral("delete"));

        VaultCacheService reopened(*c);
        const QList<QueuedWrite> queue = await(reopened.loadWriteQueue());
        QCOMPARE(queue.size(), 2);
        QCOMPARE(queue.at(0).payload.value("name").toString(), QStringLiteral("first"));
        QCOMPARE(queue.at(1).cipherId, QStringLiteral("item-2"));
        QCOMPARE(await(reopened.loadRawSync()), std::optional<QString>(answer));
        // Whatever the file was set to before, using it through the service brings it back to
        // write-ahead logging.
        QCOMPARE(sqlite("PRAGMA journal_mode"), QStringLiteral("wal"));
        // Reading old rows is not enough: the reopened file must also take a new answer and a
        // further queued write.
        await(reopened.saveRawSync(QStringLiteral("{}")));
        await(reopened.enqueueWrite("item-3", QJsonObject{{"name", "third"}}));
        QCOMPARE(sqlite("SELECT COUNT(*) FROM write_queue"), QStringLiteral("3"));
        QCOMPARE(await(reopened.loadRawSync()), std::optional<QString>(QStringLiteral("{}")));
    }

    void versionOneIsEmptied()
    {
        // The tool creates the database file but not its directory, and no service has run yet
        // that could have made it.
        QDir().mkpath(QFileInfo(VaultCacheService::databasePath()).absolutePath());
        sqlite("CREATE TABLE sync_cache (id INTEGER PRIMARY KEY, raw_json TEXT NOT NULL, synced_at TEXT NOT NULL);"
               "CREATE TABLE write_queue (id INTEGER PRIMARY KEY AUTOINCREMENT, cipher_id TEXT NOT NULL, "
               "action TEXT NOT NULL, payload_json TEXT NOT NULL, created_at TEXT NOT NULL);"
               "INSERT INTO sync_cache VALUES (1, 'old', 'then');"
               "INSERT INTO write_queue (cipher_id, action, payload_json, created_at) VALUES ('c', 'update', 'p', 't');"
               "PRAGMA user_version = 1;");
        // Confirms that the old file was really set up, since a failed statement would otherwise
        // pass for a successful emptying below.
        QCOMPARE(sqlite("SELECT COUNT(*) FROM write_queue"), QStringLiteral("1"));
        auto c = crypto();
        VaultCacheService cache(*c);
        // The first use of the service brings the file up to date; the rows of version 1 are
        // dropped, while the tables remain with the current version number.
        QCOMPARE(await(cache.countPendingWrites()), 0);
        QCOMPARE(sqlite("PRAGMA user_version"), QStringLiteral("3"));
        QCOMPARE(sqlite("SELECT COUNT(*) FROM sync_cache"), QStringLiteral("0"));
        QVERIFY(sqlite(".tables").contains("write_queue"));
    }

    // Each owner (account on its server) sees only its own rows; rows of a version-2 cache,
    // which carry no owner, go to the first owner set.
    void rowsBelongToTheirOwner()
    {
        auto c = crypto();
        {
            VaultCacheService before(*c);
            await(before.enqueueWrite("legacy", QJsonObject{{"name", "queued before owners"}}));
            await(before.saveRawSync(QStringLiteral(R"({"legacy":true})")));
        }
        // The same rows in the tables of version 2.
        sqlite("ALTER TABLE write_queue RENAME TO q; ALTER TABLE sync_cache RENAME TO s;"
               "CREATE TABLE sync_cache (id INTEGER PRIMARY KEY, raw_json TEXT NOT NULL, synced_at TEXT NOT NULL);"
               "CREATE TABLE write_queue (id INTEGER PRIMARY KEY AUTOINCREMENT, cipher_id TEXT NOT NULL, "
               "action TEXT NOT NULL, payload_json TEXT NOT NULL, created_at TEXT NOT NULL);"
               "INSERT INTO sync_cache SELECT id, raw_json, synced_at FROM s;"
               "INSERT INTO write_queue SELECT id, cipher_id, action, payload_json, created_at FROM q;"
               "DROP TABLE s; DROP TABLE q; PRAGMA user_version = 2;");
        // The rows were copied into tables without the owner column, keeping ids and payloads, so
        // they still open with the same key. A count of 1 shows that the rewriting worked.
        QCOMPARE(sqlite("SELECT COUNT(*) FROM write_queue"), QStringLiteral("1"));

        VaultCacheService cache(*c);
        // Setting the first owner hands the ownerless rows over to it, both the queued write and
        // the cached answer.
        cache.setOwner(QStringLiteral("alice@server-a"));
        QCOMPARE(await(cache.countPendingWrites()), 1);
        QCOMPARE(await(cache.loadRawSync()), std::optional<QString>(QStringLiteral(R"({"legacy":true})")));
        await(cache.enqueueWrite("a-item", QJsonObject{{"name", "alice's"}}));

        cache.setOwner(QStringLiteral("bob@server-b"));
        // Alice has two queued writes at this point; Bob must not see them in the count, the queue
        // or the answer.
        QCOMPARE(await(cache.countPendingWrites()), 0);
        QVERIFY(await(cache.loadWriteQueue()).isEmpty());
        QCOMPARE(await(cache.loadRawSync()), std::nullopt);
        await(cache.enqueueWrite("b-item", QJsonObject{{"name", "bob's"}}));
        // The table holds a single answer, so saving Bob's takes the place of Alice's.
        await(cache.saveRawSync(QStringLiteral(R"({"bob":true})")));
        const QList<QueuedWrite> bobs = await(cache.loadWriteQueue());
        QCOMPARE(bobs.size(), 1);
        QCOMPARE(bobs.first().cipherId, QStringLiteral("b-item"));

        cache.setOwner(QStringLiteral("alice@server-a"));
        const QList<QueuedWrite> alices = await(cache.loadWriteQueue());
        // The queue, unlike the answer, keeps the rows of several owners side by side: both of
        // Alice's writes are still there in their order, without Bob's.
        QCOMPARE(alices.size(), 2);
        QCOMPARE(alices.at(0).cipherId, QStringLiteral("legacy"));
        QCOMPARE(alices.at(1).cipherId, QStringLiteral("a-item"));
        QCOMPARE(await(cache.loadRawSync()), std::nullopt); // the one cached answer is bob's now
    }
};

OLVARIN_TEST_GUILESS(TestVaultCacheService)
#include "tst_vault_cache_service.moc"
