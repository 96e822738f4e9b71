/*
 * Tests the offline store of the vault: an item store holding the last sync answer as encrypted
 * rows, and a separate outbox file holding changes not yet delivered. The cases call the service
 * and then look into the two files with the sqlite3 tool, or build files of earlier forms and
 * damaged ones and let the service open them. Nearly every call carries the owner it is made for,
 * and calls take effect in the order they were made. Closing a service and opening another on the
 * same paths stands for a restart, and so blocks limit its life wherever the files are changed in
 * between.
 */
#include "core/coded_failures.h"
#include "core/storage/database_files.h"
#include "core/storage/db_crypto_service.h"
#include "core/storage/secure_storage_service.h"
#include "features/server_vault/data/offline_store/vault_cache_service.h"
#include "support/in_memory_keychain.h"
#include "support/power_cut_disk.h"
#include "platform/preferences/preferences_store.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <QCoroTask>

#include <algorithm>
#include <vector>

#include <unistd.h>

#include "support/await_task.h"
#include "support/server_vault_env.h"
#include "support/sqlite_tool.h"
#include "test_main/olvarin_test.h"

namespace {

// Queries the outbox file. sqlite() called without a path reaches the item store, where the tables
// of rows and of the answer's rest lie.
QString outboxSql(const QString &sql)
{
    return sqlite(sql, VaultCacheService::outboxPath());
}

// Whether the call failed because its account's sign-in has ended.
bool refusedAsEnded(QCoro::Task<void> &&call)
{
    // False when the call succeeds and when it fails with another code, so a check that expects a
    // refusal cannot be met by an unrelated coded failure. Exceptions of other types leave the
    // function and fail the test.
    try {
        await(std::move(call));
    } catch (const CodedException &e) {
        return e.code() == kSessionEndedCode;
    }
    return false;
}

// "item-<from>" … "item-<to>" (to included), every `step`-th; counting down where `to` < `from`.
QStringList itemIds(int from, int to, int step = 1)
{
    // The direction follows from the bounds: 299 to 0 counts down, and 1 to 299 by threes gives
    // item-1, item-4 and so on up to item-298. Equal bounds give one id. The step has to be
    // positive, or the loop would not end.
    QStringList ids;
    for (int i = from; from <= to ? i <= to : i >= to; i += from <= to ? step : -step)
        ids.append(QStringLiteral("item-%1").arg(i));
    return ids;
}

// "<id>=<value>" of every id.
QStringList valued(const QStringList &ids, const QString &value)
{
    QStringList shown;
    for (const QString &id : ids)
        shown.append(id + u'=' + value);
    return shown;
}

// A sync answer in which each item carries the same value. It has one folder named after that
// value even when there are no items, so a test can tell from the folder which answer was stored
// last.
QJsonObject answerOf(const QStringList &ids, const QString &value)
{
    QJsonArray ciphers;
    for (const QString &id : ids)
        ciphers.append(QJsonObject{{"id", id}, {"v", value}});
    return QJsonObject{{"ciphers", ciphers}, {"folders", QJsonArray{QJsonObject{{"id", value + "-folder"}}}}};
}

// A row edit that sets the row's "v" to `v`.
VaultCacheService::RowEdit valueSetTo(QString v)
{
    // The value is captured by copy because the edit may run after the caller's statement has
    // ended. A row that does not exist yet arrives as nullopt and starts from an empty object; the
    // edit sets no id, which the service adds for a new row.
    return [v](const std::optional<QJsonObject> &before) -> std::optional<QJsonObject> {
        QJsonObject item = before.value_or(QJsonObject());
        item.insert("v", v);
        return item;
    };
}

} // namespace

// Works through one vault cache per case. init() gives each case, and each data row, its own
// directory and an empty keychain, so no case finds files or keys of the one before. The helper
// crypto() derives its service from the current storage, and has to be called again after a test
// replaces the keychain.
class TestVaultCacheService : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_home;
    std::shared_ptr<InMemoryKeychain> m_keychain;
    std::shared_ptr<SecureStorageService> m_storage;

    // Builds a new service on each call. Those built on the same storage share the stored key and
    // open each other's values, which is what the reopening tests rely on.
    std::shared_ptr<DbCryptoService> crypto() { return await(buildDbCryptoService(*m_storage)); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // A skip in initTestCase skips the whole class, since most cases read the files with this
        // tool.
        if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
            QSKIP("the sqlite3 tool is needed to look into the cache file");
    }

    void init()
    {
        // A fresh app-data dir and keychain for every case.
        const QString data = m_home.filePath(QString::number(QDateTime::currentMSecsSinceEpoch())
                                             + QTest::currentTestFunction());
        // Where Qt looks for the app-data directory on Linux. It has to be set before a service
        // asks for its paths, so every case sets it before it makes one.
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
        // 32 bytes in Base64 take 44 characters with the padding, the length of an AES-256 key.
        QCOMPARE(stored.size(), 44);
        // The key is kept in the URL-safe alphabet, which has '-' and '_' in place of '+' and '/'.
        // The Python test decodes it with the matching function.
        QVERIFY(!stored.contains('+') && !stored.contains('/'));
        const QString blob = await(first->encrypt(QStringLiteral("hello ✓")));

        // A second service on the same keychain finds the key and keeps it. Were a new one made,
        // the values written before could not be opened.
        auto second = crypto();
        QCOMPARE(m_keychain->entries().first(), stored);
        QCOMPARE(await(second->decrypt(blob)), QStringLiteral("hello ✓"));
    }

    void blobBoundaries()
    {
        auto c = crypto();
        const QString empty = await(c->encrypt(QString()));
        const QByteArray bytes = QByteArray::fromBase64(empty.toLatin1(), QByteArray::Base64UrlEncoding);
        // A nonce of 12 bytes in front and an authentication tag of 16 behind. The empty text adds
        // nothing between them, so 28 bytes is the shortest blob there can be.
        QCOMPARE(bytes.size(), 28);
        QCOMPARE(await(c->decrypt(empty)), QString());

        const QString short27 = QString::fromLatin1(bytes.left(27).toBase64(QByteArray::Base64UrlEncoding));
        // One byte less cannot hold both nonce and tag. It has to be turned down with the code for
        // unreadable values, which callers can tell from other failures.
        try {
            await(c->decrypt(short27));
            QFAIL("a 27-byte blob decrypted");
        } catch (const CodedException &e) {
            QCOMPARE(e.code(), QStringLiteral("cache_unreadable"));
        }
        QByteArray tampered = bytes;
        // With an empty text, byte 14 lies behind the 12 bytes of the nonce and so in the tag. A
        // single changed bit must make decryption fail and not return other text.
        tampered[14] = char(tampered[14] ^ 1);
        QVERIFY_THROWS_EXCEPTION(
            std::exception, await(c->decrypt(QString::fromLatin1(tampered.toBase64(QByteArray::Base64UrlEncoding)))));
        // A service made without a key refuses to encrypt, so nothing can be written that no key
        // would open.
        QVERIFY_THROWS_EXCEPTION(StateError, await(DbCryptoService().encrypt("x")));
    }

    void schemaAndRoundTrip()
    {
        auto c = crypto();
        VaultCacheService cache(*c);
        // The first call creates the file. An empty store answers with no value, which is
        // different from a failure to read it.
        QCOMPARE(await(cache.loadRawSync(cache.owner())), std::nullopt);
        QCOMPARE(await(cache.countPendingWrites(cache.owner())), 0);
        QCOMPARE(sqlite("PRAGMA user_version"), QStringLiteral("5"));
        const QString schema = sqlite(".schema");
        // The table of the older form is still created, because answers stored in that form are
        // read from it and converted.
        QVERIFY2(schema.contains("CREATE TABLE sync_cache (id INTEGER PRIMARY KEY, raw_json TEXT NOT NULL, "
                                 "synced_at TEXT NOT NULL, owner TEXT NOT NULL DEFAULT '')"),
                 qPrintable(schema));
        // Queued changes live in the outbox file, so the item store must not have a queue table of
        // its own.
        QVERIFY2(!schema.contains("write_queue"), qPrintable(schema));
        const QString outbox = outboxSql(".schema");
        QVERIFY2(outbox.contains("CREATE INDEX outbox_entries_of_item ON outbox (owner, cipher_id, seq)"),
                 qPrintable(outbox));
        // A log beside the file: a change on disk costs one flush of it.
        QCOMPARE(outboxSql("PRAGMA journal_mode"), QStringLiteral("wal"));

        await(cache.saveRawSync(cache.owner(), QStringLiteral(R"({"a":1})")));
        await(cache.saveRawSync(cache.owner(), QStringLiteral("{\"a\":2, \"name\":\"O'Brien; DROP TABLE x\"}")));
        // The second save replaces the first, so there is one row. Neither answer has items or
        // folders, which leaves the whole of it in this table.
        QCOMPARE(sqlite("SELECT COUNT(*) FROM answer_rest"), QStringLiteral("1"));
        // The time is stored with milliseconds and without a zone.
        QVERIFY(QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}$")
                    .match(sqlite("SELECT synced_at FROM answer_rest"))
                    .hasMatch());
        // The answer is parsed and written again in compact form: the blank after the comma is
        // gone, while the quote and the semicolon inside the name come back unchanged.
        QCOMPARE(await(cache.loadRawSync(cache.owner())),
                 QStringLiteral("{\"a\":2,\"name\":\"O'Brien; DROP TABLE x\"}"));
    }

    // Text of every kind is stored and read back as it was, also across the edges of the slices
    // its encryption works in.
    void answerBytesReadBackAsText_data()
    {
        QTest::addColumn<QByteArray>("utf8");
        QTest::newRow("ascii") << QByteArray(R"({"a":1})");
        QTest::newRow("non-ascii") << QStringLiteral(R"({"name":"Ünïcødé ☕ 😀"})").toUtf8();
        QTest::newRow("empty") << QByteArray();
        // Large answers are sealed in slices of 48 KiB: around and across their edges.
        QTest::newRow("one whole slice") << QByteArray(3 * 16 * 1024, 'a');
        QTest::newRow("slice and one byte") << QByteArray(3 * 16 * 1024 + 1, 'b');
        // The characters take from one to four bytes in UTF-8, and the running number shifts them
        // from one repetition to the next, so an edge between slices can fall inside a character.
        QString mixed;
        while (mixed.size() < 120000)
            mixed += QStringLiteral("Ünïcødé ☕ 😀 %1,").arg(mixed.size());
        QTest::newRow("several slices, characters across edges") << mixed.toUtf8();
    }
    void answerBytesReadBackAsText()
    {
        QFETCH(QByteArray, utf8);
        auto c = crypto();
        VaultCacheService cache(*c);
        // An answer is already stored when the one under test arrives, so replacing is covered as
        // well as writing into an empty store.
        await(cache.saveRawSync(cache.owner(), QStringLiteral(R"({"older":true})")));
        // The same text goes into an item, which gets a row of its own, and into a field beside
        // the lists, which is kept with the rest of the answer. Both ways through encryption are
        // covered.
        const QJsonObject answer{{"ciphers", QJsonArray{QJsonObject{{"id", "a"}, {"name", QString::fromUtf8(utf8)}}}},
                                 {"domains", QString::fromUtf8(utf8)}};
        await(cache.saveRawSync(cache.owner(), QString::fromUtf8(QJsonDocument(answer).toJson())));
        QCOMPARE(QJsonDocument::fromJson(await(cache.loadRawSync(cache.owner()))->toUtf8()).object(), answer);
        QCOMPARE(sqlite("SELECT COUNT(*) FROM rows"), QStringLiteral("1"));
    }

    // A shorter answer after a long one keeps nothing of it: rows no longer listed go.
    void shorterAnswerAfterLonger()
    {
        auto c = crypto();
        VaultCacheService cache(*c);
        QJsonArray many;
        for (int i = 0; i < 300; ++i)
            many.append(QJsonObject{{"id", QStringLiteral("item-%1").arg(i)}, {"notes", QString(500, 'x')}});
        const QJsonObject longer{{"ciphers", many}, {"folders", QJsonArray{QJsonObject{{"id", "f"}}}}};
        // item-7 is in both answers, but here without its notes. Its row has to be replaced as a
        // whole, while the other 299 and the folder have to go.
        const QJsonObject shorter{{"ciphers", QJsonArray{QJsonObject{{"id", "item-7"}}}}};
        // Shrinks, grows again and ends with an empty object. Each time the loaded answer must
        // equal the saved one, so a list that the answer did not have may not appear as an empty
        // one.
        for (const QJsonObject &answer : {longer, shorter, longer, QJsonObject()}) {
            await(cache.saveRawSync(cache.owner(), QString::fromUtf8(QJsonDocument(answer).toJson())));
            QCOMPARE(QJsonDocument::fromJson(await(cache.loadRawSync(cache.owner()))->toUtf8()).object(), answer);
        }
        QCOMPARE(sqlite("SELECT COUNT(*) FROM rows"), QStringLiteral("0"));
    }

    // The stored blob, read with the sqlite3 tool, opens under Python's AESGCM with the keychain's key.
    void blobOpensInPython_data()
    {
        // The decrypted text is compared letter by letter with what was saved. The answer is
        // written anew from its parsed form, so these texts have to be compact JSON with their
        // keys in sorted order already.
        QTest::addColumn<QString>("text");
        QTest::newRow("short") << QStringLiteral(R"({"name":"Ünïcødé ☕","profile":{"key":"2.x"}})");
        // Long enough for several slices. Each entry ends with a comma, and the empty object
        // appended after the loop closes the list as valid JSON.
        QString large = QStringLiteral(R"({"domains":[)");
        for (int i = 0; large.size() < 200000; ++i)
            large += QStringLiteral(R"({"id":"item-%1","name":"Ünïcødé ☕ %1"},)").arg(i);
        large += QStringLiteral("{}]}");
        QTest::newRow("several slices") << large;
    }
    void blobOpensInPython()
    {
        QFETCH(QString, text);
        QProcess probe;
        // A trial import. Without Python or its cryptography package the case is skipped and does
        // not fail.
        probe.start("python3", {"-c", "from cryptography.hazmat.primitives.ciphers.aead import AESGCM"});
        if (!probe.waitForFinished(120000) || probe.exitCode() != 0)
            QSKIP("python3 with cryptography is not available");

        auto c = crypto();
        VaultCacheService cache(*c);
        await(cache.saveRawSync(cache.owner(), text));
        // The blob comes straight from the file and the key from the keychain, so the layout is
        // checked without the service's own decryption: nonce first, then the encrypted text with
        // its tag, all in URL-safe Base64.
        const QString blob = sqlite("SELECT blob FROM answer_rest");
        const QString key = m_keychain->entries().first();

        QProcess python;
        const QString script = QStringLiteral(
            "import base64, sys\n"
            "from cryptography.hazmat.primitives.ciphers.aead import AESGCM\n"
            "key = base64.urlsafe_b64decode(sys.argv[1]); raw = base64.urlsafe_b64decode(sys.stdin.read().strip())\n"
            "sys.stdout.buffer.write(AESGCM(key).decrypt(raw[:12], raw[12:], None))\n");
        // The key goes in as an argument and the blob through standard input, since the blob of
        // the large row is longer than Linux allows for one argument.
        python.start("python3", {"-c", script, key});
        python.write(blob.toLatin1());
        // The script reads until the end of its input and would wait for ever if the channel
        // stayed open.
        python.closeWriteChannel();
        QVERIFY(python.waitForFinished(120000));
        QCOMPARE(python.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(python.readAllStandardOutput()), text);
    }

    void unreadableValuesAreDropped()
    {
        {
            // The block closes this service before another opens the same files with a different
            // key.
            auto c = crypto();
            VaultCacheService cache(*c);
            await(cache.saveRawSync(cache.owner(), QStringLiteral("{}")));
            await(cache.enqueueWrite(cache.owner(), "c1", QJsonObject{{"name", "2.a|b|c"}}));
        }
        // Every setting deleted: a new key is made; the old values no longer open.
        m_keychain = std::make_shared<InMemoryKeychain>();
        // A new settings file and an empty keychain, while the data directory stays the same: the
        // next service finds the old files and makes a new key.
        m_storage = std::make_shared<SecureStorageService>(
            std::make_shared<PreferencesStore>(QString::fromUtf8(qgetenv("XDG_DATA_HOME")) + "/prefs2.ini"),
            m_keychain);
        auto c = crypto();
        VaultCacheService cache(*c);
        // Counting does not decrypt, so the entry still counts although it can no longer be
        // opened. The count drops to 0 only after the queue has been read below.
        QCOMPARE(await(cache.countPendingWrites(cache.owner())), 1);
        // An answer that cannot be opened is the same to the caller as none, and reading it also
        // deletes it, as the next check shows.
        QCOMPARE(await(cache.loadRawSync(cache.owner())), std::nullopt);
        QCOMPARE(sqlite("SELECT COUNT(*) FROM answer_rest"), QStringLiteral("0"));
        QVERIFY(await(cache.loadWriteQueue(cache.owner())).isEmpty());
        QCOMPARE(await(cache.countPendingWrites(cache.owner())), 0);
    }

    void queueKeepsCreationOrder()
    {
        auto c = crypto();
        VaultCacheService cache(*c);
        await(cache.enqueueWrite(cache.owner(), "item-1", QJsonObject{{"name", "first"}}));
        await(cache.enqueueWrite(cache.owner(), "item-2", QJsonObject{{"name", "second"}}));
        // A clock set back between two saves must not reorder them.
        outboxSql("UPDATE outbox SET created_at = '2000-01-01T00:00:00.000' WHERE id = 2");
        // A damaged row is deleted when read; the others stay.
        outboxSql("INSERT INTO outbox (owner, cipher_id, action, payload_json, created_at) "
                  "VALUES ('', 'bad', 'update', 'not-a-blob', '1999-01-01T00:00:00.000')");
        QCOMPARE(await(cache.countPendingWrites(cache.owner())), 3);

        const QList<QueuedWrite> queue = await(cache.loadWriteQueue(cache.owner()));
        // Reading removes the damaged row. The remaining two come in the order they were queued,
        // although the second now carries a date in 2000 and the first today's.
        QCOMPARE(queue.size(), 2);
        QCOMPARE(queue.at(0).payload.value("name").toString(), QStringLiteral("first"));
        QCOMPARE(queue.at(1).cipherId, QStringLiteral("item-2"));
        QCOMPARE(queue.at(0).action, QStringLiteral("update"));
        QCOMPARE(await(cache.countPendingWrites(cache.owner())), 2);

        // Only the id is given here, and that entry goes. The row with id 2 keeps its number.
        await(cache.removeQueuedWrite(cache.owner(), queue.at(0).id));
        QCOMPARE(outboxSql("SELECT id FROM outbox ORDER BY id"), QStringLiteral("2"));
    }

    // An item has one pending change: a later one takes its place in the same row, in one
    // statement, so that no moment exists in which neither is stored. A change the server refused
    // waits beside it for the user; a create keeps its first record through later edits.
    void laterChangeReplacesTheItemsRow()
    {
        auto c = crypto();
        VaultCacheService cache(*c);
        await(cache.enqueueWrite(cache.owner(), "item-1", QJsonObject{{"name", "first"}}));
        // Remembered to show that the second change is written into this very row. A delete
        // followed by an insert would give a new id and leave a moment without either change.
        const QString rowId = outboxSql("SELECT id FROM outbox WHERE cipher_id = 'item-1'");
        await(cache.enqueueWrite(cache.owner(), "item-1", QJsonObject{{"name", "second"}}));
        QCOMPARE(outboxSql("SELECT id FROM outbox WHERE cipher_id = 'item-1'"), rowId);
        QList<QueuedWrite> queue = await(cache.loadWriteQueue(cache.owner()));
        QCOMPARE(queue.size(), 1);
        QCOMPARE(queue.at(0).payload.value("name").toString(), QStringLiteral("second"));

        // Setting the action marks the change as refused. It then no longer counts as the item's
        // pending change, so the next one gets its own row.
        await(cache.setQueuedWriteAction(cache.owner(), queue.at(0).id, QStringLiteral("refused:outOfDate:400")));
        await(cache.enqueueWrite(cache.owner(), "item-1", QJsonObject{{"name", "third"}}));
        queue = await(cache.loadWriteQueue(cache.owner()));
        QCOMPARE(queue.size(), 2);
        QCOMPARE(queue.at(0).action, QStringLiteral("refused:outOfDate:400"));
        QCOMPARE(queue.at(0).payload.value("name").toString(), QStringLiteral("second"));
        QCOMPARE(queue.at(1).payload.value("name").toString(), QStringLiteral("third"));
        // Two entries are stored but one is pending: the refused one waits for the user and is not
        // sent again by itself.
        QCOMPARE(await(cache.countPendingWrites(cache.owner())), 1);

        // The last argument is the record as first sent. The second call leaves it out, and the
        // entry must then keep the one it has: payloadJson becomes the edited record and sentJson
        // stays.
        await(cache.enqueueWrite(cache.owner(), "new-1", R"({"name":"as sent"})", QStringLiteral("create"),
                                 R"({"name":"as sent"})"));
        await(cache.enqueueWrite(cache.owner(), "new-1", R"({"name":"edited"})", QStringLiteral("create")));
        queue = await(cache.loadWriteQueue(cache.owner()));
        QCOMPARE(queue.size(), 3);
        QCOMPARE(queue.at(2).action, QStringLiteral("create"));
        QCOMPARE(queue.at(2).payloadJson, QByteArray(R"({"name":"edited"})"));
        QCOMPARE(queue.at(2).sentJson, QByteArray(R"({"name":"as sent"})"));
    }

    // An item's entries follow one another in the order made: a newer change of the same kind
    // takes the place of the latest one not sent yet, a change of another kind queues behind it
    // (a move to the trash never takes the place of an unsent edit), and the one going out is
    // never written over. An outbox of the form that held one entry per item is taken over.
    void itemEntriesFollowOneAnother_data()
    {
        QTest::addColumn<bool>("earlierForm");
        QTest::newRow("outbox of this version") << false;
        QTest::newRow("outbox of one entry per item") << true;
    }
    void itemEntriesFollowOneAnother()
    {
        QFETCH(bool, earlierForm);
        auto c = crypto();
        {
            VaultCacheService cache(*c);
            await(cache.enqueueWrite(cache.owner(), "item-1", QJsonObject{{"name", "first"}}));
        }
        if (earlierForm) {
            // Rebuilds the table with one entry per item, as the unique constraint demands. The
            // copy goes by position, so the columns have to stand in the same order as in the
            // table it reads from.
            outboxSql("BEGIN; CREATE TABLE earlier (id INTEGER PRIMARY KEY AUTOINCREMENT, owner TEXT NOT NULL, "
                      "cipher_id TEXT NOT NULL, refused INTEGER NOT NULL DEFAULT 0, action TEXT NOT NULL, "
                      "payload_json TEXT NOT NULL, sent_json TEXT, created_at TEXT NOT NULL, "
                      "UNIQUE (owner, cipher_id, refused)); "
                      "ALTER TABLE earlier ADD COLUMN seq INTEGER NOT NULL DEFAULT 0; "
                      "INSERT INTO earlier SELECT * FROM outbox; DROP TABLE outbox; "
                      "ALTER TABLE earlier RENAME TO outbox; COMMIT;");
            // Makes sure that the older form is really in place before the service opens it.
            // Otherwise this row would test the same as the one above it.
            QVERIFY(outboxSql(".schema outbox").contains("UNIQUE"));
        }
        VaultCacheService cache(*c);
        // The action and the name of each entry in queue order. A move to the trash has an empty
        // record, which is why its text ends in a blank.
        const auto names = [&cache] {
            QStringList shown;
            for (const QueuedWrite &write : await(cache.loadWriteQueue(cache.owner())))
                shown.append(write.action + u' ' + write.payload.value("name").toString());
            return shown;
        };
        // The waiting edit and the move differ in kind, so the move gets an entry behind the edit
        // and does not replace it.
        await(cache.queueChange(cache.owner(), "item-1", "{}", QStringLiteral("trash")));
        QCOMPARE(names(), (QStringList{"update first", "trash "}));
        // The latest entry is the move to the trash, so "second" opens a new one. "third" then
        // meets an unsent update as the latest and replaces it. The update in front of the move is
        // left alone.
        await(cache.enqueueWrite(cache.owner(), "item-1", QJsonObject{{"name", "second"}}));
        await(cache.enqueueWrite(cache.owner(), "item-1", QJsonObject{{"name", "third"}}));
        QCOMPARE(names(), (QStringList{"update first", "trash ", "update third"}));

        const QueuedWrite out = await(cache.loadWriteQueue(cache.owner())).last();
        // Id, seq and payload together name the entry as it was read, and the result says whether
        // it was still the same. Once marked as sent it may not be changed, so "fourth" queues
        // behind it.
        QVERIFY(await(cache.markQueuedWriteSent(cache.owner(), out.id, out.seq, out.payloadJson)));
        await(cache.enqueueWrite(cache.owner(), "item-1", QJsonObject{{"name", "fourth"}}));
        QCOMPARE(names(), (QStringList{"update first", "trash ", "update third", "update fourth"}));
        // The one sent leaves exactly itself.
        QVERIFY(await(cache.removeQueuedWrite(cache.owner(), out.id, out.seq)));
        QCOMPARE(names(), (QStringList{"update first", "trash ", "update fourth"}));
        // Only the kinds kept for later are pending.
        QCOMPARE(await(cache.countPendingWrites(cache.owner())), 2);
        // Opening has converted the older table, since its constraint would not allow several
        // entries for one item.
        QVERIFY(!outboxSql(".schema outbox").contains("UNIQUE"));
    }

    // What a delivered change's answer tells the updates queued behind it is on disk with them,
    // written in the transaction that takes the change out: the revision it gave, or that the
    // item's revision is to be asked for (also for an update queued later). An outbox of the form
    // before the unknown revisions opens with its entries.
    void laterUpdatesKeepWhatAnAnswerTold_data()
    {
        QTest::addColumn<bool>("earlierForm");
        QTest::newRow("outbox of this version") << false;
        QTest::newRow("outbox of the form before unknown revisions") << true;
    }
    void laterUpdatesKeepWhatAnAnswerTold()
    {
        QFETCH(bool, earlierForm);
        auto c = crypto();
        // A record that names the revision it was based on. The test follows this field as answers
        // change it.
        const auto record = [](const char *name, const char *revision) {
            return QJsonDocument(QJsonObject{{"name", name}, {"lastKnownRevisionDate", revision}})
                .toJson(QJsonDocument::Compact);
        };
        {
            VaultCacheService cache(*c);
            await(cache.enqueueWrite(cache.owner(), "item-1", record("first", "r0")));
            // Marked as sent first, so that the second update does not replace it and waits behind
            // it.
            const QueuedWrite out = await(cache.loadWriteQueue(cache.owner())).first();
            QVERIFY(await(cache.markQueuedWriteSent(cache.owner(), out.id, out.seq, out.payloadJson)));
            await(cache.enqueueWrite(cache.owner(), "item-1", record("second", "r0")));
        }
        if (earlierForm)
            outboxSql("DROP TABLE outbox_unknown_revisions");
        // Kept in an optional so that the test can close the service and open another in its
        // place. emplace() destroys the old one before it builds the new one.
        std::optional<VaultCacheService> cache(std::in_place, *c);
        const auto queue = [&cache] { return await(cache->loadWriteQueue(cache->owner())); };
        QCOMPARE(queue().size(), 2);
        QVERIFY(!queue().last().revisionUnknown);

        VaultCacheService::LaterUpdates answered;
        // Called with the stored record of an update that is still waiting, and returns the record
        // to store in its place, here on the revision "r1" that the answer gave.
        answered.naming = [](const QByteArray &json) {
            QJsonObject named = QJsonDocument::fromJson(json).object();
            named.insert("lastKnownRevisionDate", "r1");
            return QJsonDocument(named).toJson(QJsonDocument::Compact);
        };
        const QueuedWrite first = queue().first();
        // One call takes the delivered entry out, writes the item's row and passes the new
        // revision on to the later update. True means that the entry was still the one named.
        QVERIFY(await(cache->settleQueuedWrite(cache->owner(), first.id, first.seq, StoredRowKind::Item, "item-1",
                                               valueSetTo("answered"), answered)));
        QCOMPARE(queue().size(), 1);
        QCOMPARE(queue().first().payload.value("name").toString(), QStringLiteral("second"));
        QCOMPARE(queue().first().payload.value("lastKnownRevisionDate").toString(), QStringLiteral("r1"));

        // A change of the item answered without its revision, and an update queued after it.
        await(cache->queueChange(cache->owner(), "item-1", "{}", QStringLiteral("trash")));
        const QueuedWrite trash = queue().last();
        QVERIFY(await(cache->markQueuedWriteSent(cache->owner(), trash.id, trash.seq, trash.payloadJson)));
        // No revision to pass on, only the item whose revision has to be asked for. The update of
        // item-1 that is waiting is marked by this.
        QVERIFY(await(cache->removeQueuedWrite(cache->owner(), trash.id, trash.seq, {{}, {"item-1"}})));
        // An update of another item, which must not be marked along with the first.
        await(cache->enqueueWrite(cache->owner(), "item-2", record("other", "r0")));
        // Opened anew, so the marks below come from the file and not from memory.
        cache.emplace(*c);
        QCOMPARE(queue().size(), 2);
        QVERIFY(queue().first().revisionUnknown);
        QVERIFY(!queue().last().revisionUnknown);
        // Marked sent on the revision the server gave: the item's revision is known again.
        const QueuedWrite asked = queue().first();
        // The last argument says that the record now rests on a revision the server gave. The
        // payload is replaced by the one on "r2", and the mark goes.
        QVERIFY(await(cache->markQueuedWriteSent(cache->owner(), asked.id, asked.seq, record("second", "r2"), true)));
        QVERIFY(!queue().first().revisionUnknown);
        QCOMPARE(queue().first().payload.value("lastKnownRevisionDate").toString(), QStringLiteral("r2"));
    }

    // A change writes its own row and leaves the others; edits of one item follow one another in
    // the order they were asked for, each on the state the one before left, even unawaited.
    void rowEditsChangeTheirRowInOrder()
    {
        auto c = crypto();
        VaultCacheService cache(*c);
        await(cache.saveRawSync(cache.owner(), QStringLiteral(R"({"ciphers":[{"id":"a","n":0},{"id":"b","n":0}],)"
                                                              R"("folders":[{"id":"f"}],"profile":{"k":1}})")));
        // The encrypted text of a row that no edit below changes. If it is still the same at the
        // end, the row was not written again.
        const QString otherBlob = sqlite("SELECT blob FROM rows WHERE id = 'b'");
        // Counts up from what it is given. If two edits started from the same state, one step
        // would be lost and the sum would stay under 20.
        const auto increment = [](const std::optional<QJsonObject> &before) -> std::optional<QJsonObject> {
            QJsonObject item = before.value_or(QJsonObject());
            item.insert("n", item.value("n").toInt() + 1);
            return item;
        };
        std::vector<QCoro::Task<void>> edits;
        // All twenty are started before the first is awaited. The vector keeps the tasks, and the
        // order has to come from the service.
        for (int i = 0; i < 20; ++i)
            edits.push_back(cache.editRow(cache.owner(), StoredRowKind::Item, QStringLiteral("a"), increment));
        for (QCoro::Task<void> &edit : edits)
            await(std::move(edit));
        // The row does not exist, so the edit gets nullopt and counts from 0 to 1. The service
        // adds the id to the stored object.
        await(cache.editRow(cache.owner(), StoredRowKind::Item, QStringLiteral("new"), increment));
        // An edit that returns no value leaves the row as it is. It does not delete it; that takes
        // removeRows().
        await(cache.editRow(cache.owner(), StoredRowKind::Item, QStringLiteral("b"),
                            [](const std::optional<QJsonObject> &) { return std::optional<QJsonObject>(); }));
        // The last folder goes, and the expected answer below then has no "folders" list at all.
        await(cache.removeRows(cache.owner(), StoredRowKind::Folder, {QStringLiteral("f")}));

        QCOMPARE(sqlite("SELECT blob FROM rows WHERE id = 'b'"), otherBlob);
        const QJsonObject stored = QJsonDocument::fromJson(await(cache.loadRawSync(cache.owner()))->toUtf8()).object();
        QCOMPARE(stored, QJsonDocument::fromJson(R"({"ciphers":[{"id":"a","n":20},{"id":"b","n":0},)"
                                                 R"({"id":"new","n":1}],"profile":{"k":1}})")
                             .object());
        QCOMPARE(await(cache.readRow(cache.owner(), StoredRowKind::Item, QStringLiteral("new"))),
                 QByteArray(R"({"id":"new","n":1})"));
    }

    // A sync's answer made before a change of this device does not put the older value back, nor
    // an item removed here since; items with a change in the outbox show it. What the answer no
    // longer lists goes, unless made here since the request.
    void mergeKeepsChangesMadeSinceTheRequest()
    {
        auto c = crypto();
        VaultCacheService cache(*c);
        await(
            cache.saveRawSync(cache.owner(), QStringLiteral(R"({"ciphers":[{"id":"a","v":"old"},{"id":"b","v":"old"},)"
                                                            R"({"id":"c","v":"old"},{"id":"d","v":"old"}]})")));
        // Stands for the moment the sync request goes out. All changes below come after it and are
        // therefore newer than the answer, whatever the answer says.
        const quint64 mark = cache.changeMark();
        await(cache.editRow(cache.owner(), StoredRowKind::Item, QStringLiteral("a"), valueSetTo("saved after")));
        await(cache.removeRows(cache.owner(), StoredRowKind::Item, {QStringLiteral("b")}));
        // Only queued: the row of "c" keeps its old value, and the change becomes visible when the
        // record is laid over it.
        await(cache.enqueueWrite(cache.owner(), QStringLiteral("c"), QJsonObject{{"v", "queued"}}));
        await(
            cache.editRow(cache.owner(), StoredRowKind::Item, QStringLiteral("created"), valueSetTo("created after")));

        // Lists neither "d" nor "created". The first was there before the mark and goes, the
        // second was made after it and stays.
        const QJsonObject answer{
            {"ciphers", QJsonArray{QJsonObject{{"id", "a"}, {"v", "server"}}, QJsonObject{{"id", "b"}, {"v", "server"}},
                                   QJsonObject{{"id", "c"}, {"v", "server"}}}}};
        // The caller decides how a queued record shows on an item. Here each of its fields
        // replaces the one of the same name.
        const VaultCacheService::LayOver layOver = [](const QJsonObject &item, const QJsonObject &record) {
            QJsonObject shown = item;
            for (auto it = record.constBegin(); it != record.constEnd(); ++it)
                shown.insert(it.key(), it.value());
            return shown;
        };
        const VaultCacheService::Merged merged = await(
            cache.mergeAnswer(cache.owner(), CachedAnswerRows::split(answer), mark, layOver));
        QMap<QString, QString> kept;
        for (const StoredRow &row : merged.kept)
            kept.insert(row.id, QJsonDocument::fromJson(row.json).object().value("v").toString());
        const QMap<QString, QString> expected{{"a", "saved after"}, {"c", "queued"}, {"created", "created after"}};
        QCOMPARE(kept, expected);
        // Reports the item that the answer still lists but that was removed here. "d", which the
        // server itself no longer lists, is not reported.
        QCOMPARE(merged.removed.size(), 1);
        QCOMPARE(merged.removed.first().id, QStringLiteral("b"));

        QMap<QString, QString> stored;
        // Loading with the same function gives what the merge reported, so a restart shows the
        // same items as the running app.
        const QJsonObject loaded =
            QJsonDocument::fromJson(await(cache.loadRawSync(cache.owner(), layOver))->toUtf8()).object();
        for (const QJsonValue &item : loaded.value("ciphers").toArray())
            stored.insert(item["id"].toString(), item["v"].toString());
        QCOMPARE(stored, expected);

        // A later sync, its request after every change, takes the server's values.
        await(cache.removeQueuedWrite(cache.owner(), await(cache.loadWriteQueue(cache.owner())).first().id));
        // With the queue empty and the mark after every change, nothing of this device is newer
        // than the answer: "b" comes back and "created", which the answer does not list, goes.
        await(cache.mergeAnswer(cache.owner(), CachedAnswerRows::split(answer), cache.changeMark(), layOver));
        stored.clear();
        for (const QJsonValue &item : QJsonDocument::fromJson(await(cache.loadRawSync(cache.owner()))->toUtf8())
                                          .object()
                                          .value("ciphers")
                                          .toArray())
            stored.insert(item["id"].toString(), item["v"].toString());
        QCOMPARE(stored, (QMap<QString, QString>{{"a", "server"}, {"b", "server"}, {"c", "server"}}));
    }

    // A merge of a whole vault, many rows written, kept, dropped and moved in one go, leaves the
    // store as the answer and this device's later changes say, in the answer's order.
    void mergeOfManyRows_data()
    {
        // In the order of the steps: the first answer, the ids saved, removed and queued after its
        // mark, the second answer, and the items expected at the end.
        QTest::addColumn<QStringList>("first");
        QTest::addColumn<QStringList>("savedSince");
        QTest::addColumn<QStringList>("removedSince");
        QTest::addColumn<QStringList>("queued");
        QTest::addColumn<QStringList>("second");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("into an empty store") << QStringList() << QStringList() << QStringList() << QStringList()
                                             << itemIds(0, 299) << valued(itemIds(0, 299), "second");
        QTest::newRow("every row again, reversed") << itemIds(0, 299) << QStringList() << QStringList() << QStringList()
                                                   << itemIds(299, 0) << valued(itemIds(299, 0), "second");
        QTest::newRow("half dropped, half new") << itemIds(0, 299) << QStringList() << QStringList() << QStringList()
                                                << itemIds(150, 449) << valued(itemIds(150, 449), "second");
        QStringList interleaved;
        // By the remainder of i / 3: item-0 was saved here and stays "here", item-1 has a queued
        // change, so its row keeps "first", and item-2 takes the server's "second". The queued
        // value is not seen, because the answer is loaded without laying records over it.
        for (int i = 0; i < 300; ++i)
            interleaved.append(QStringLiteral("item-%1=%2")
                                   .arg(i)
                                   .arg(i % 3 == 0   ? "here"
                                        : i % 3 == 1 ? "first"
                                                     : "second"));
        QTest::newRow("saved and queued here between the server's")
            << itemIds(0, 299) << itemIds(0, 299, 3) << QStringList() << itemIds(1, 299, 3) << itemIds(0, 299)
            << interleaved;
        // The hundred items removed here stay away although the second answer lists them. The
        // twenty made here are in neither answer and come after the server's.
        QTest::newRow("removed and made here since")
            << itemIds(0, 299) << itemIds(300, 319) << itemIds(0, 99) << QStringList() << itemIds(0, 299)
            << valued(itemIds(100, 299), "second") + valued(itemIds(300, 319), "here");
    }

    void mergeOfManyRows()
    {
        QFETCH(QStringList, first);
        QFETCH(QStringList, savedSince);
        QFETCH(QStringList, removedSince);
        QFETCH(QStringList, queued);
        QFETCH(QStringList, second);
        QFETCH(QStringList, expected);
        auto c = crypto();
        VaultCacheService cache(*c);
        await(cache.saveRawSync(cache.owner(), QString::fromUtf8(QJsonDocument(answerOf(first, "first")).toJson())));
        const quint64 mark = cache.changeMark();
        for (const QString &id : std::as_const(savedSince))
            await(cache.editRow(cache.owner(), StoredRowKind::Item, id, [](const std::optional<QJsonObject> &before) {
                QJsonObject item = before.value_or(QJsonObject());
                item.insert("v", "here");
                return std::optional(item);
            }));
        // The guard keeps the rows without removals from making the call at all.
        if (!removedSince.isEmpty())
            await(cache.removeRows(cache.owner(), StoredRowKind::Item, removedSince));
        for (const QString &id : std::as_const(queued))
            await(cache.enqueueWrite(cache.owner(), id, QJsonObject{{"v", "queued"}}));

        const VaultCacheService::Merged merged = await(
            cache.mergeAnswer(cache.owner(), CachedAnswerRows::split(answerOf(second, "second")), mark, {}));
        // Each id removed here is listed in the second answer and so reported. Items that only the
        // server dropped are not, which is why "half dropped, half new" expects 0.
        QCOMPARE(merged.removed.size(), removedSince.size());
        // The sum is right because no row of the table both saves and queues the same id. In the
        // mixed row it is 100 and 100.
        QCOMPARE(merged.kept.size(), savedSince.size() + queued.size());

        const QJsonObject loaded = QJsonDocument::fromJson(await(cache.loadRawSync(cache.owner()))->toUtf8()).object();
        QStringList stored;
        for (const QJsonValue &item : loaded.value("ciphers").toArray())
            stored.append(item["id"].toString() + u'=' + item["v"].toString());
        for (const QJsonValue &folder : loaded.value("folders").toArray())
            stored.append(folder["id"].toString());
        QCOMPARE(stored, expected + QStringList{"second-folder"});
        // The one more is the folder of the second answer; the folder of the first has gone.
        QCOMPARE(sqlite("SELECT COUNT(*) FROM rows"), QString::number(expected.size() + 1));
    }

    // Every column a merge leaves, and what it reports, for one small vault with every kind of
    // change of this device since the request: as the merge has always left them.
    void mergeLeavesTheRowsItAlwaysLeft()
    {
        auto c = crypto();
        VaultCacheService cache(*c);
        // Items with a revision, so that the test can see whether a row came from the first answer
        // or the second.
        const auto item = [](const char *id, const char *revision, const char *v) {
            return QJsonObject{{"id", id}, {"revisionDate", revision}, {"v", v}};
        };
        await(cache.saveRawSync(
            cache.owner(),
            QString::fromUtf8(
                QJsonDocument(QJsonObject{{"ciphers", QJsonArray{item("a", "1", "first"), item("b", "1", "first"),
                                                                 item("c", "1", "first"), item("d", "1", "first"),
                                                                 item("e", "1", "first")}},
                                          {"folders", QJsonArray{QJsonObject{{"id", "f1"}}}},
                                          {"profile", QJsonObject{{"name", "first"}}}})
                    .toJson())));
        const quint64 mark = cache.changeMark();
        await(cache.editRow(cache.owner(), StoredRowKind::Item, QStringLiteral("a"), valueSetTo("saved here")));
        await(cache.removeRows(cache.owner(), StoredRowKind::Item, {QStringLiteral("b")}));
        await(cache.enqueueWrite(cache.owner(), QStringLiteral("c"), QJsonObject{{"v", "queued"}}));
        // "x" is queued here but was not in the store. The answer brings it, so the change is laid
        // over the server's version.
        await(cache.enqueueWrite(cache.owner(), QStringLiteral("x"), QJsonObject{{"v", "queued"}}));
        // Made here and therefore without a revision, which leaves a gap of two blanks in the
        // descriptions below.
        await(cache.editRow(cache.owner(), StoredRowKind::Item, QStringLiteral("made"), valueSetTo("made here")));

        // In another order than the first. "d" comes back unchanged, "g" is new, and the others
        // arrive with revision 2.
        const QJsonObject answer{
            {"ciphers", QJsonArray{item("e", "2", "second"), item("d", "1", "first"), item("c", "2", "second"),
                                   item("b", "2", "second"), item("a", "2", "second"), item("x", "2", "second"),
                                   item("g", "2", "second")}},
            {"folders", QJsonArray{QJsonObject{{"id", "f2"}}}},
            {"profile", QJsonObject{{"name", "second"}}}};
        // Names both values, so the result tells which version of the item the queued record was
        // laid over.
        const VaultCacheService::LayOver layOver = [](const QJsonObject &stored, const QJsonObject &record) {
            QJsonObject shown = stored;
            shown.insert("v", record.value("v").toString() + " over " + stored.value("v").toString());
            return shown;
        };
        const VaultCacheService::Merged merged = await(
            cache.mergeAnswer(cache.owner(), CachedAnswerRows::split(answer), mark, layOver));

        const auto described = [](const StoredRow &row) {
            // The three texts are filled in by one call to arg(), so a percent sign in one of them
            // is not taken for a place to fill.
            return QStringLiteral("%1 %2 %3 %4")
                .arg(int(row.kind))
                .arg(row.id, row.revision, QJsonDocument::fromJson(row.json).object().value("v").toString());
        };
        QStringList kept;
        for (const StoredRow &row : merged.kept)
            kept.append(described(row));
        // Sorted because the order in which the merge reports its rows is not what is tested here.
        kept.sort();
        // For "c" the record lies over "first": an item with a queued change keeps its stored row
        // and revision 1. "x" had no row and takes the server's, so its record lies over "second".
        QCOMPARE(kept, (QStringList{"0 a 1 saved here", "0 c 1 queued over first", "0 made  made here",
                                    "0 x 2 queued over second"}));
        QStringList removed;
        for (const StoredRow &row : merged.removed)
            removed.append(described(row));
        // The removed item is described by the answer's version, with revision 2, since the store
        // has no row of it any more.
        QCOMPARE(removed, QStringList{"0 b 2 second"});

        // The columns are kind, id, revision, changed and position. Row edits and removals number
        // the changes: "a" has 1, the removal of "b" took 2 and "made" has 3, while the server's
        // rows have 0. "a" keeps its old position 1 and so ties with "e", the first of the answer;
        // the id then decides. The removed "b" leaves position 4 unused.
        QCOMPARE(
            sqlite("SELECT kind, id, revision, changed, position FROM rows ORDER BY kind, position, id"),
            QStringLiteral("0|a|1|1|1\n0|e|2|0|1\n0|d|1|0|2\n0|c|1|0|3\n0|made||3|6\n0|x|2|0|6\n0|g|2|0|7\n1|f2||0|8"));
        // Loaded without a function for laying over, the rows show what is stored: "c" is "first"
        // although its change is still in the queue.
        const std::optional<CachedAnswerRows> stored = await(cache.loadRows(cache.owner()));
        QVERIFY(stored);
        QStringList rows;
        for (const StoredRow &row : stored->rows)
            rows.append(described(row));
        QCOMPARE(rows.join(u';'),
                 QStringLiteral("0 a 1 saved here;0 e 2 second;0 d 1 first;0 c 1 first;0 made  made here;"
                                "0 x 2 second;0 g 2 second;1 f2  "));
        QCOMPARE(QJsonDocument::fromJson(stored->rest).object().value("profile")["name"].toString(),
                 QStringLiteral("second"));
    }

    // A change saved in an earlier run is older than any sync request of this one, however early
    // in the run the request takes its mark: before the file is even open.
    void changeOfAnEarlierRunIsOlderThanThisRunsRequest()
    {
        auto c = crypto();
        {
            VaultCacheService before(*c);
            await(before.saveRawSync(before.owner(),
                                     QStringLiteral(R"({"ciphers":[{"id":"a","v":"old"},{"id":"b","v":"old"}]})")));
            await(before.editRow(before.owner(), StoredRowKind::Item, QStringLiteral("a"), valueSetTo("saved then")));
        }
        VaultCacheService cache(*c);
        // Taken before any awaited call, so the file with the change numbers of the earlier run
        // may not have been read yet. The mark must still count as later than all of those.
        const quint64 mark = cache.changeMark();
        await(cache.editRow(cache.owner(), StoredRowKind::Item, QStringLiteral("b"), valueSetTo("saved now")));
        const QJsonObject answer{{"ciphers", QJsonArray{QJsonObject{{"id", "a"}, {"v", "server"}},
                                                        QJsonObject{{"id", "b"}, {"v", "server"}}}}};
        await(cache.mergeAnswer(cache.owner(), CachedAnswerRows::split(answer), mark, {}));
        QMap<QString, QString> stored;
        for (const QJsonValue &item : QJsonDocument::fromJson(await(cache.loadRawSync(cache.owner()))->toUtf8())
                                          .object()
                                          .value("ciphers")
                                          .toArray())
            stored.insert(item["id"].toString(), item["v"].toString());
        // "a" was saved before the mark and takes the server's value. "b" was saved after it and
        // stays.
        QCOMPARE(stored, (QMap<QString, QString>{{"a", "server"}, {"b", "saved now"}}));
    }

    // The owner holds for every call made after it, awaited or not: the rows without an owner and
    // those of the account's former tag are its own before any later call reads them.
    void ownerChangeComesBeforeLaterCalls()
    {
        auto c = crypto();
        {
            VaultCacheService former(*c);
            // Queues an entry under a tag that the account no longer uses. The service is closed
            // afterwards, so the claim below finds it on disk.
            await(former.setOwner({QStringLiteral("former tag")}));
            await(former.enqueueWrite(former.owner(), "former", QJsonObject{{"name", "queued under the former tag"}}));
        }
        {
            VaultCacheService beforeOwners(*c);
            // No owner was set on this service, so its entry and its answer are stored without
            // one.
            await(beforeOwners.enqueueWrite(beforeOwners.owner(), "ownerless",
                                            QJsonObject{{"name", "queued before owners"}}));
            await(
                beforeOwners.saveRawSync(beforeOwners.owner(), QStringLiteral(R"({"ciphers":[{"id":"ownerless"}]})")));
        }
        VaultCacheService cache(*c);
        // The second argument lists former tags whose rows go to the new owner. None of the four
        // calls is awaited here, and owner() already names the new owner for the ones that follow.
        QCoro::Task<void> claimed = cache.setOwner({QStringLiteral("me")}, {QStringLiteral("former tag")});
        QCoro::Task<int> counted = cache.countPendingWrites(cache.owner());
        QCoro::Task<std::optional<QString>> loaded = cache.loadRawSync(cache.owner());
        QCoro::Task<void> queued = cache.enqueueWrite(cache.owner(), "mine", QJsonObject{{"name", "queued now"}});
        await(std::move(claimed));
        // The entry of the former tag and the one without an owner. The write started after the
        // count is not in it, so calls take effect in the order they were made.
        QCOMPARE(await(std::move(counted)), 2);
        QCOMPARE(await(std::move(loaded)),
                 std::optional<QString>(QStringLiteral(R"({"ciphers":[{"id":"ownerless"}]})")));
        await(std::move(queued));
        QCOMPARE(outboxSql("SELECT owner || ':' || cipher_id FROM outbox ORDER BY id"),
                 QStringLiteral("me:former\nme:ownerless\nme:mine"));
    }

    // A store that cannot be opened fails the owner's claim, and every later call, instead of
    // letting a caller go on as if its rows were there.
    void storeThatCannotBeOpenedFailsItsCalls()
    {
        auto c = crypto();
        // A directory where the file would be: the database cannot be made.
        QVERIFY(QDir().mkpath(VaultCacheService::databasePath()));
        VaultCacheService cache(*c);
        QVERIFY_THROWS_EXCEPTION(CodedException, await(cache.setOwner({QStringLiteral("me")})));
        // The owner is set although the claim failed, so later calls are made for the right
        // account and fail because of the store and not because of the owner.
        QCOMPARE(cache.owner().tag, QStringLiteral("me"));
        QVERIFY_THROWS_EXCEPTION(CodedException, await(cache.countPendingWrites(cache.owner())));
        QVERIFY_THROWS_EXCEPTION(CodedException,
                                 await(cache.enqueueWrite(cache.owner(), "a", QJsonObject{{"name", "lost"}})));
        QVERIFY_THROWS_EXCEPTION(CodedException, await(cache.loadRawSync(cache.owner())));

        // Once the way is clear, the same service opens it.
        QVERIFY(QDir(VaultCacheService::databasePath()).removeRecursively());
        // A failed opening is not remembered: the next call tries again. Only "b" is counted
        // afterwards, since the write of "a" was reported as failed and was not kept for later.
        await(cache.enqueueWrite(cache.owner(), "b", QJsonObject{{"name", "kept"}}));
        QCOMPARE(await(cache.countPendingWrites(cache.owner())), 1);
    }

    // A cache of the form before rows is read once and converted; its queue moves into the outbox.
    void answerOfTheOlderFormBecomesRows()
    {
        auto c = crypto();
        QDir().mkpath(QFileInfo(VaultCacheService::databasePath()).absolutePath());
        // Encrypted with the service the cache will use, so that the old row can be opened and
        // split into rows.
        const QString answer = await(c->encrypt(
            QStringLiteral(R"({"ciphers":[{"id":"a","name":"2.x|y|z"}],"folders":[{"id":"f"}],"profile":{"k":1}})")));
        const QString queued = await(c->encrypt(QStringLiteral(R"({"name":"2.q|q|q"})")));
        // The blobs are URL-safe Base64 without quotes, so they can be joined into the SQL text as
        // they are. The version number at the end tells the cache which form it finds.
        sqlite("CREATE TABLE sync_cache (id INTEGER PRIMARY KEY, raw_json TEXT NOT NULL, synced_at TEXT NOT NULL, "
               "owner TEXT NOT NULL DEFAULT '');"
               "CREATE TABLE write_queue (id INTEGER PRIMARY KEY AUTOINCREMENT, cipher_id TEXT NOT NULL, "
               "action TEXT NOT NULL, payload_json TEXT NOT NULL, created_at TEXT NOT NULL, "
               "owner TEXT NOT NULL DEFAULT '');"
               "INSERT INTO sync_cache VALUES (1, '"
               + answer
               + "', 'then', 'me');"
                 "INSERT INTO write_queue (cipher_id, action, payload_json, created_at, owner) "
                 "VALUES ('a', 'update', '"
               + queued
               + "', 't', 'me');"
                 "PRAGMA user_version = 3;");
        VaultCacheService cache(*c);
        await(cache.setOwner({QStringLiteral("me")}));
        const QList<QueuedWrite> queue = await(cache.loadWriteQueue(cache.owner()));
        // The change is handed over from the old table to the outbox, under the owner stored with
        // it.
        QCOMPARE(queue.size(), 1);
        QCOMPARE(queue.first().cipherId, QStringLiteral("a"));
        QCOMPARE(QJsonDocument::fromJson(await(cache.loadRawSync(cache.owner()))->toUtf8()).object(),
                 QJsonDocument::fromJson(R"({"ciphers":[{"id":"a","name":"2.x|y|z"}],"folders":[{"id":"f"}],)"
                                         R"("profile":{"k":1}})")
                     .object());
        // The old answer is deleted once it has been converted, so the vault is not kept twice.
        QCOMPARE(sqlite("SELECT COUNT(*) FROM sync_cache"), QStringLiteral("0"));
        // Kind 0 is an item and 1 a folder. The profile belongs to neither list and so has no row
        // here.
        QCOMPARE(sqlite("SELECT kind || ':' || id FROM rows ORDER BY kind"), QStringLiteral("0:a\n1:f"));
    }

    // A damaged cache an earlier version set aside holds a cached vault: it is wiped with its
    // companion files (at a rebuild, and at sign-out), and the outbox stays.
    void damagedCopyIsWiped()
    {
        auto c = crypto();
        VaultCacheService cache(*c);
        await(cache.enqueueWrite(cache.owner(), "kept", QJsonObject{{"name", "queued"}}));
        QDir().mkpath(QFileInfo(VaultCacheService::damagedCopyPath()).absolutePath());
        // The file and the log beside it, because pages of the vault may lie in either.
        for (const QString &suffix : {QString(), QStringLiteral("-wal")}) {
            QFile file(VaultCacheService::damagedCopyPath() + suffix);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("an older account's cached vault");
        }
        // Needs no instance, and runs here while a service has the store open.
        await(VaultCacheService::wipeDamagedCopy());
        QVERIFY(!QFile::exists(VaultCacheService::damagedCopyPath()));
        QVERIFY(!QFile::exists(VaultCacheService::damagedCopyPath() + "-wal"));
        QCOMPARE(await(cache.countPendingWrites(cache.owner())), 1);
    }

    // A damaged outbox is found as it opens, wherever the damage lies: what still reads is carried
    // into a new file, the rest is named as lost, once, and the item store stays. The damaged file
    // is overwritten before it goes: this test keeps a second name for it and finds it empty.
    void damagedOutboxIsMended_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<bool>("foundByRebuild");
        QTest::newRow("header overwritten") << QStringLiteral("header") << false;
        QTest::newRow("a page of entries overwritten") << QStringLiteral("entries") << false;
        QTest::newRow("cut to half") << QStringLiteral("half") << false;
        // A sync that met the damage asks for a rebuild: the item store, sound, is not wiped.
        QTest::newRow("a page of entries overwritten, rebuild asked for") << QStringLiteral("entries") << true;
    }
    void damagedOutboxIsMended()
    {
        QFETCH(QString, damage);
        QFETCH(bool, foundByRebuild);
        auto c = crypto();
        const QString answer = QStringLiteral(R"({"ciphers":[{"id":"item-1"}]})");
        // 60 entries of more than 300 characters each fill several pages, so that one page can be
        // damaged and entries remain on both sides of it.
        const QStringList queued = itemIds(1, 60);
        {
            VaultCacheService cache(*c);
            await(cache.setOwner({QStringLiteral("me")}));
            await(cache.saveRawSync(cache.owner(), answer));
            for (const QString &id : queued)
                await(cache.enqueueWrite(cache.owner(), id, QJsonObject{{"name", QString(300, u'x') + id}}));
        }
        const QString path = VaultCacheService::outboxPath();
        const QString secondName = path + QStringLiteral(".test-link");
        // A hard link: when the service deletes the file under its own name, the content can still
        // be reached under this one, and the test can see what was left in it.
        QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(secondName).constData()), 0);
        const qint64 pageSize = outboxSql("PRAGMA page_size").toLongLong();
        // The leaf pages that hold the entries, in the order of their keys. The middle one is the
        // one overwritten below.
        const QStringList leaves = outboxSql("SELECT pageno FROM dbstat WHERE name = 'outbox' AND pagetype = 'leaf' "
                                             "ORDER BY path")
                                       .split(u'\n');
        QVERIFY(leaves.size() > 2);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        if (damage == QLatin1String("header")) {
            // The header of an SQLite file is 100 bytes long; without it the file is no longer
            // recognised as a database.
            file.write(QByteArray(100, '\xA5'));
        } else if (damage == QLatin1String("half")) {
            QVERIFY(file.resize(file.size() / 2));
        } else {
            // Page numbers start at 1, so page n begins at (n - 1) * pageSize: with pages of 4096
            // bytes, page 5 begins at byte 16384.
            QVERIFY(file.seek((leaves.at(leaves.size() / 2).toLongLong() - 1) * pageSize));
            file.write(QByteArray(pageSize, '\xA5'));
        }
        file.close();

        VaultCacheService cache(*c);
        await(cache.setOwner({QStringLiteral("me")}));
        if (foundByRebuild)
            QCOMPARE(await(cache.rebuildDamaged()).writesLost, false);
        QStringList carried;
        for (const QueuedWrite &write : await(cache.loadWriteQueue(cache.owner())))
            carried.append(write.cipherId);
        const QStringList lost = await(cache.takeLostChanges(cache.owner()));
        // Carried and lost entries together have to give each queued id once. The sorted
        // comparison would show an entry that went missing unreported as well as one listed in
        // both.
        QStringList told = carried + lost;
        std::sort(told.begin(), told.end());
        QStringList all = queued;
        std::sort(all.begin(), all.end());
        QCOMPARE(told, all);
        if (damage == QLatin1String("entries")) {
            // Read from both ends up to the damaged page.
            QVERIFY(!lost.isEmpty());
            QVERIFY(carried.contains(queued.first()));
            QVERIFY(carried.contains(queued.last()));
        }
        // The item store is a file of its own and must come through the damage to the outbox, also
        // where a rebuild was asked for.
        QCOMPARE(await(cache.loadRawSync(cache.owner())), std::optional<QString>(answer));
        // Taking the list of lost changes also clears it, so the user is told once.
        QVERIFY(await(cache.takeLostChanges(cache.owner())).isEmpty());
        // Seen through the second name: the damaged file was emptied before it was deleted, and
        // its entries do not stay on the disk.
        QCOMPARE(QFileInfo(secondName).size(), 0);
        for (const char *left : {".new", ".damaged", "-journal"})
            QVERIFY2(!QFile::exists(path + QLatin1String(left)), left);
        // The mended outbox takes new entries, and the count shows that the carried ones are still
        // there.
        await(cache.enqueueWrite(cache.owner(), "after", QJsonObject{{"name", "queued in the new file"}}));
        QCOMPARE(await(cache.countPendingWrites(cache.owner())), carried.size() + 1);
    }

    // What the offline copy showed as saved outlives a power cut, though the item store's log was
    // last moved into its file at the sync before: an online save (the item's row written, its
    // outbox entry then removed), a row's edit after the server's answer, and a change queued for
    // delivery whose delivery kept it for later (its entry flushed only then).
    void savedChangesOutliveAPowerCut_data()
    {
        QTest::addColumn<bool>("delivered");
        QTest::addColumn<bool>("kept");
        QTest::newRow("online save delivered") << true << false;
        QTest::newRow("row edited") << false << false;
        QTest::newRow("queued for delivery, kept for later") << false << true;
    }
    void savedChangesOutliveAPowerCut()
    {
        QFETCH(bool, delivered);
        QFETCH(bool, kept);
        auto c = crypto();
        // Both databases with the files SQLite keeps beside them, since a change that was just
        // saved may be in the log only.
        const QStringList files = sqliteDatabaseFiles(VaultCacheService::databasePath())
                                  + sqliteDatabaseFiles(VaultCacheService::outboxPath());
        const auto saved = [](const std::optional<QJsonObject> &row) -> std::optional<QJsonObject> {
            QJsonObject now = row.value_or(QJsonObject());
            now.insert("v", "saved");
            return now;
        };
        PowerCutDisk disk;
        PowerCutDisk::Image afterCut;
        {
            VaultCacheService cache(*c);
            await(cache.setOwner({QStringLiteral("me")}));
            // The state before the change. Each branch below turns one "synced" into "saved" in a
            // different way.
            await(cache.saveRawSync(cache.owner(), QStringLiteral(R"({"ciphers":[{"id":"a","v":"synced"}],)"
                                                                  R"("folders":[{"id":"f","v":"synced"}]})")));
            if (delivered) {
                await(cache.enqueueWrite(cache.owner(), "a", QJsonObject{{"v", "saved"}}));
                const QueuedWrite entry = await(cache.loadWriteQueue(cache.owner())).first();
                // Writes the item's row and removes its outbox entry, so after the cut the saved
                // value can only come from the item store.
                await(cache.settleQueuedWrite(cache.owner(), entry.id, entry.seq, StoredRowKind::Item,
                                              QStringLiteral("a"), saved));
            } else if (kept) {
                await(cache.queueChange(cache.owner(), "a", R"({"v":"saved"})"));
                // The queued change is made durable by this call. Without it the entry may not
                // have reached the disk yet.
                await(cache.flushOutbox());
            } else {
                await(cache.editRow(cache.owner(), StoredRowKind::Folder, QStringLiteral("f"), saved));
            }
            // Taken while the service is still open. Closing it moves the log into the file, and
            // the image would then show more than a power cut leaves.
            afterCut = disk.cut(files);
        }
        // Done after the service has closed, so that what the closing wrote is replaced by the
        // state at the cut.
        PowerCutDisk::restore(afterCut);

        VaultCacheService reopened(*c);
        await(reopened.setOwner({QStringLiteral("me")}));
        // Needed for the change kept for later: its row still says "synced", and "saved" shows
        // only when the outbox record is laid over it.
        const auto layOver = [](const QJsonObject &item, const QJsonObject &record) {
            QJsonObject shown = item;
            for (auto it = record.begin(); it != record.end(); ++it)
                shown.insert(it.key(), it.value());
            return shown;
        };
        const std::optional<QString> shown = await(reopened.loadRawSync(reopened.owner(), layOver));
        QVERIFY(shown);
        const QJsonObject answer = QJsonDocument::fromJson(shown->toUtf8()).object();
        const QString list = delivered || kept ? QStringLiteral("ciphers") : QStringLiteral("folders");
        QCOMPARE(answer.value(list).toArray().first().toObject().value("v").toString(), QStringLiteral("saved"));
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
            VaultCacheService cache(*c);
            await(cache.enqueueWrite(cache.owner(), "item-1", QJsonObject{{"name", "first"}}));
            await(cache.saveRawSync(cache.owner(), answer));
            await(cache.enqueueWrite(cache.owner(), "item-2", QJsonObject{{"name", "second"}}));
            // Read while the service is open, because closing it turns the log back into a plain
            // file.
            QCOMPARE(sqlite("PRAGMA journal_mode"), QStringLiteral("wal"));
            // Another reader sees every committed row while the service holds the file.
            QCOMPARE(outboxSql("SELECT cipher_id FROM outbox ORDER BY id"), QStringLiteral("item-1\nitem-2"));
        }
        const QString path = VaultCacheService::databasePath();
        // Closing has moved the log into the file and removed it. The change of the journal mode
        // below needs this, as it cannot be done while another connection holds the file.
        QVERIFY(!QFile::exists(path + "-wal"));
        if (rollbackJournal)
            QCOMPARE(sqlite("PRAGMA journal_mode = DELETE"), QStringLiteral("delete"));

        VaultCacheService reopened(*c);
        const QList<QueuedWrite> queue = await(reopened.loadWriteQueue(reopened.owner()));
        QCOMPARE(queue.size(), 2);
        QCOMPARE(queue.at(0).payload.value("name").toString(), QStringLiteral("first"));
        QCOMPARE(queue.at(1).cipherId, QStringLiteral("item-2"));
        QCOMPARE(await(reopened.loadRawSync(reopened.owner())), std::optional<QString>(answer));
        // Opening switches the older file to write-ahead logging, after the checks above have
        // shown that its contents came through.
        QCOMPARE(sqlite("PRAGMA journal_mode"), QStringLiteral("wal"));
        await(reopened.saveRawSync(reopened.owner(), QStringLiteral("{}")));
        await(reopened.enqueueWrite(reopened.owner(), "item-3", QJsonObject{{"name", "third"}}));
        QCOMPARE(outboxSql("SELECT COUNT(*) FROM outbox"), QStringLiteral("3"));
        QCOMPARE(await(reopened.loadRawSync(reopened.owner())), std::optional<QString>(QStringLiteral("{}")));
    }

    void versionOneIsEmptied()
    {
        QDir().mkpath(QFileInfo(VaultCacheService::databasePath()).absolutePath());
        // The tables of version 1, filled with plain text. The values are no encrypted blobs, so
        // there is nothing the service could take over.
        sqlite("CREATE TABLE sync_cache (id INTEGER PRIMARY KEY, raw_json TEXT NOT NULL, synced_at TEXT NOT NULL);"
               "CREATE TABLE write_queue (id INTEGER PRIMARY KEY AUTOINCREMENT, cipher_id TEXT NOT NULL, "
               "action TEXT NOT NULL, payload_json TEXT NOT NULL, created_at TEXT NOT NULL);"
               "INSERT INTO sync_cache VALUES (1, 'old', 'then');"
               "INSERT INTO write_queue (cipher_id, action, payload_json, created_at) VALUES ('c', 'update', 'p', 't');"
               "PRAGMA user_version = 1;");
        // Shows that the old queue did hold a row, so the count of 0 below comes from the service.
        QCOMPARE(sqlite("SELECT COUNT(*) FROM write_queue"), QStringLiteral("1"));
        auto c = crypto();
        VaultCacheService cache(*c);
        QCOMPARE(await(cache.countPendingWrites(cache.owner())), 0);
        // The emptied file is brought up to the current form, with the old queue table gone.
        QCOMPARE(sqlite("PRAGMA user_version"), QStringLiteral("5"));
        QCOMPARE(sqlite("SELECT COUNT(*) FROM sync_cache"), QStringLiteral("0"));
        QVERIFY(!sqlite(".tables").contains("write_queue"));
    }

    // Each owner (account on its server) sees only its own rows; rows of a version-2 cache,
    // which carry no owner, go to the first owner set.
    void rowsBelongToTheirOwner()
    {
        auto c = crypto();
        {
            VaultCacheService before(*c);
            await(before.saveRawSync(before.owner(), QStringLiteral(R"({"legacy":true})")));
        }
        // The same answer in the tables of version 2, with a change queued in the cache file as
        // versions before the outbox kept it.
        const QString queued = await(c->encrypt(QStringLiteral(R"({"name":"queued before owners"})")));
        // Puts the item store back into the form of version 2: neither table has an owner column,
        // and queued changes lie beside the answer in the same file.
        sqlite("ALTER TABLE sync_cache RENAME TO s;"
               "CREATE TABLE sync_cache (id INTEGER PRIMARY KEY, raw_json TEXT NOT NULL, synced_at TEXT NOT NULL);"
               "CREATE TABLE write_queue (id INTEGER PRIMARY KEY AUTOINCREMENT, cipher_id TEXT NOT NULL, "
               "action TEXT NOT NULL, payload_json TEXT NOT NULL, created_at TEXT NOT NULL);"
               "INSERT INTO sync_cache SELECT id, raw_json, synced_at FROM s;"
               "INSERT INTO write_queue (cipher_id, action, payload_json, created_at) VALUES ('legacy', 'update', '"
               + queued
               + "', 't');"
                 "DROP TABLE s; PRAGMA user_version = 2;");
        QCOMPARE(sqlite("SELECT COUNT(*) FROM write_queue"), QStringLiteral("1"));
        // With the outbox gone, the change found below can only have come from the old queue
        // table.
        QVERIFY(QFile::remove(VaultCacheService::outboxPath()));

        VaultCacheService cache(*c);
        await(cache.setOwner({QStringLiteral("alice@server-a")}));
        // The first owner set takes over both the change and the answer that carry no owner.
        QCOMPARE(await(cache.countPendingWrites(cache.owner())), 1);
        QCOMPARE(await(cache.loadRawSync(cache.owner())), std::optional<QString>(QStringLiteral(R"({"legacy":true})")));
        await(cache.enqueueWrite(cache.owner(), "a-item", QJsonObject{{"name", "alice's"}}));

        await(cache.setOwner({QStringLiteral("bob@server-b")}));
        // The second account finds an empty queue and no answer, although the entries of the first
        // are still in the same files.
        QCOMPARE(await(cache.countPendingWrites(cache.owner())), 0);
        QVERIFY(await(cache.loadWriteQueue(cache.owner())).isEmpty());
        QCOMPARE(await(cache.loadRawSync(cache.owner())), std::nullopt);
        await(cache.enqueueWrite(cache.owner(), "b-item", QJsonObject{{"name", "bob's"}}));
        await(cache.saveRawSync(cache.owner(), QStringLiteral(R"({"bob":true})")));
        const QList<QueuedWrite> bobs = await(cache.loadWriteQueue(cache.owner()));
        QCOMPARE(bobs.size(), 1);
        QCOMPARE(bobs.first().cipherId, QStringLiteral("b-item"));

        await(cache.setOwner({QStringLiteral("alice@server-a")}));
        const QList<QueuedWrite> alices = await(cache.loadWriteQueue(cache.owner()));
        // The first account's entries outlasted the other sign-in and keep their order: the one
        // taken over first, then its own.
        QCOMPARE(alices.size(), 2);
        QCOMPARE(alices.at(0).cipherId, QStringLiteral("legacy"));
        QCOMPARE(alices.at(1).cipherId, QStringLiteral("a-item"));
        QCOMPARE(await(cache.loadRawSync(cache.owner())), std::nullopt); // the one cached answer is bob's now
    }

    // A request of a signed-out account that starts late, while the sign-out still waits for the
    // store or once another account holds it, cannot take the store back for that sign-in: the
    // claim is refused and the account's calls stay refused. The account's next sign-in takes it.
    void anEndedSignInCannotTakeTheStoreBack_data()
    {
        QTest::addColumn<bool>("anotherSignedIn");
        QTest::newRow("while signing out") << false;
        QTest::newRow("once another signed in") << true;
    }
    void anEndedSignInCannotTakeTheStoreBack()
    {
        QFETCH(bool, anotherSignedIn);
        auto c = crypto();
        VaultCacheService cache(*c);
        // The number beside the tag tells sign-ins apart. It rises with each one, so the same
        // account signing in again counts as a different owner.
        const CacheOwner alice{QStringLiteral("alice@server-a"), 0};
        const CacheOwner bob{QStringLiteral("bob@server-b"), 1};
        await(cache.setOwner(alice));
        await(cache.endOwner());
        if (anotherSignedIn)
            await(cache.setOwner(bob));

        // The tag is right but the sign-in has ended, so the claim is refused. Were only the tag
        // compared, a late request could take the store from whoever holds it now.
        QVERIFY(refusedAsEnded(cache.setOwner(alice)));
        QVERIFY(!cache.holds(alice));
        // The refused claim must leave the present owner as it was: the second account where one
        // signed in, nobody otherwise.
        QCOMPARE(cache.holds(bob), anotherSignedIn);
        QVERIFY(refusedAsEnded(cache.enqueueWrite(alice, QStringLiteral("a"), QJsonObject{{"v", "late"}})));

        const CacheOwner aliceAgain{alice.tag, 2};
        // The same tag with a new number is accepted. The empty queue below shows that the refused
        // write left nothing behind for it.
        await(cache.setOwner(aliceAgain));
        QVERIFY(cache.holds(aliceAgain));
        QVERIFY(await(cache.loadWriteQueue(aliceAgain)).isEmpty());
    }

    // Every call names the account it is made for. Once that account has signed out, and perhaps
    // another or the same one signed in again, its late calls are refused and change nothing:
    // not the rows nor the outbox of whoever holds the store then, nor its own.
    void aCallOfAnEndedAccountChangesNothing_data()
    {
        QTest::addColumn<QString>("nextTag"); // who signs in next; empty: nobody yet
        QTest::newRow("signed out") << QString();
        QTest::newRow("another signed in") << QStringLiteral("bob@server-b");
        QTest::newRow("signed in again") << QStringLiteral("alice@server-a");
    }
    void aCallOfAnEndedAccountChangesNothing()
    {
        QFETCH(QString, nextTag);
        auto c = crypto();
        VaultCacheService cache(*c);
        const CacheOwner alice{QStringLiteral("alice@server-a"), 0};
        await(cache.setOwner(alice));
        await(cache.saveRawSync(alice, QStringLiteral(R"({"ciphers":[{"id":"a","v":"alice"}]})")));
        await(cache.endOwner());
        // In the last row this has the same tag as the ended owner, so only the number 1 tells the
        // two apart.
        const CacheOwner next{nextTag, 1};
        if (!nextTag.isEmpty()) {
            await(cache.setOwner(next));
            await(cache.saveRawSync(next, QStringLiteral(R"({"ciphers":[{"id":"n","v":"next"}]})")));
        }
        QVERIFY(!cache.holds(alice));
        QVERIFY(refusedAsEnded(cache.enqueueWrite(alice, QStringLiteral("a"), QJsonObject{{"v", "late"}})));
        // "n" is a row of whoever signed in next, so an edit that was let through would change
        // another sign-in's data.
        QVERIFY(refusedAsEnded(
            cache.editRow(alice, StoredRowKind::Item, QStringLiteral("n"), [](const std::optional<QJsonObject> &) {
                return QJsonObject{{"v", "late"}};
            })));
        QVERIFY(refusedAsEnded(cache.saveRawSync(alice, QStringLiteral(R"({"ciphers":[{"id":"late"}]})"))));
        // settleQueuedWrite() has a result of its own, while refusedAsEnded() takes a task without
        // one, so discard() stands between them.
        QVERIFY(refusedAsEnded(
            discard(cache.settleQueuedWrite(alice, 1, 1, StoredRowKind::Item, QStringLiteral("n"), {}))));

        // Read as the one holding the store now, or as alice's next sign-in.
        const CacheOwner reader = nextTag.isEmpty() ? CacheOwner{alice.tag, 1} : next;
        await(cache.setOwner(reader));
        const QString copy = await(cache.loadRawSync(reader)).value_or(QString());
        // Looks for the value with its quotes, the one saved before the late calls were made by
        // the owner who reads now.
        QVERIFY2(copy.contains(nextTag.isEmpty() ? QStringLiteral("\"alice\"") : QStringLiteral("\"next\"")),
                 qPrintable(copy));
        QVERIFY2(!copy.contains(QStringLiteral("late")), qPrintable(copy));
        // The late enqueueWrite must not turn up in the queue of the next sign-in, also not when
        // that is the same account.
        QVERIFY(await(cache.loadWriteQueue(reader)).isEmpty());
    }
};

OLVARIN_TEST_GUILESS(TestVaultCacheService)
#include "tst_vault_cache_service.moc"
