#include "features/local_vault/data/local_item_codec.h"
#include "features/local_vault/data/local_vault_db.h"

#include "core/errors.h"
#include "support/await_task.h"
#include "test_main/olvarin_test.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>

namespace {

// When the tests' rows are written; each row sorts in front of the one before all the same.
const QDateTime kWrittenAt(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC);

// Direct look into a database file, independent of the code under test.
class RawDb
{
public:
    explicit RawDb(const QString &path) { sqlite3_open(path.toUtf8().constData(), &m_db); }
    ~RawDb() { sqlite3_close(m_db); }
    QList<QStringList> rows(const QString &sql)
    {
        QList<QStringList> out;
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK)
            qFatal("bad sql: %s", sqlite3_errmsg(m_db));
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            QStringList row;
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                const auto *text = sqlite3_column_text(stmt, i);
                row << (text ? QString::fromUtf8(reinterpret_cast<const char *>(text)) : QStringLiteral("NULL"));
            }
            out << row;
        }
        sqlite3_finalize(stmt);
        return out;
    }
    void exec(const QString &sql)
    {
        if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
            qFatal("exec failed: %s", sqlite3_errmsg(m_db));
    }

private:
    sqlite3 *m_db = nullptr;
};

VaultItem makeItem(const QString &id, CipherType type = CipherType::Login, const QString &name = QString())
{
    VaultItem item;
    item.id = id;
    item.type = type;
    item.name = name.isEmpty() ? QStringLiteral("Item ") + id : name;
    item.revisionDate = QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9, 123), Qt::UTC);
    if (type == CipherType::Login)
        item.login = LoginDetails{
            QStringLiteral("user"), QStringLiteral("pw"), std::nullopt, {"https://a.example"}, {}};
    return item;
}

QStringList ids(const QList<VaultItem> &items)
{
    QStringList out;
    for (const VaultItem &item : items)
        out << item.id;
    return out;
}

QString hex(const SecureBytes &bytes)
{
    return QString::fromLatin1(bytes.toByteArray().toHex());
}

} // namespace

class TestLocalVaultDb : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void defaultFileInAppDataDir();
    void newFileSchema();
    void upgradeFromVersionOne();
    void pagesNewestFirst();
    void typeFilterUsesIndexColumn();
    void foreignRowsAreSkippedAndCounted();
    void malformedRecordsAreSkipped_data();
    void malformedRecordsAreSkipped();
    void itemRecordRoundTrip();
    void itemRecordKeyOrder();
    void writesNeedKeys();
    void closeAndReopen();
    void vaultMetaRecord();
    void pythonReadsWhatAppWrote();
    void appReadsWhatPythonWrote();

private:
    QString path() const { return m_dir->filePath(QStringLiteral("standalone_vault.db")); }
    // Seals a raw JSON text into a new row, the way an older writer would.
    void insertRawRecord(const QString &id, const QByteArray &json, int metaReady = 1, int type = 0);

    LocalCrypto m_crypto;
    LocalCrypto m_otherCrypto;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<LocalVaultDb> m_db;
};

void TestLocalVaultDb::initTestCase()
{
    awaitTask(m_crypto.deriveKeys(QStringLiteral("master password"), LocalCrypto::generateSaltHex()));
    awaitTask(m_otherCrypto.deriveKeys(QStringLiteral("another one"), LocalCrypto::generateSaltHex()));
}

void TestLocalVaultDb::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_db = std::make_unique<LocalVaultDb>(path());
}

void TestLocalVaultDb::cleanup()
{
    m_db.reset();
    m_dir.reset();
}

void TestLocalVaultDb::insertRawRecord(const QString &id, const QByteArray &json, int metaReady, int type)
{
    const QString record = LocalCrypto::seal(*m_crypto.keys(), QString::fromUtf8(json));
    RawDb raw(path());
    raw.exec(QStringLiteral("INSERT INTO items (id, enc_json, updated_at, type, meta_ready) VALUES ('%1', '%2', "
                            "'2000-01-01T00:00:00.000', %3, %4)")
                 .arg(id, record)
                 .arg(type)
                 .arg(metaReady));
}

void TestLocalVaultDb::defaultFileInAppDataDir()
{
    QTemporaryDir dataHome;
    qputenv("XDG_DATA_HOME", dataHome.path().toUtf8());
    const QString expected = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                             + QStringLiteral("/standalone_vault.db");
    QVERIFY(expected.startsWith(dataHome.path()));
    LocalVaultDb db;
    QCOMPARE(db.dbPath(), expected);
    QCOMPARE(awaitTask(db.countItems()), 0);
    QVERIFY(QFile::exists(expected));
    QCOMPARE(QFile::permissions(expected) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    qunsetenv("XDG_DATA_HOME");
}

void TestLocalVaultDb::newFileSchema()
{
    QCOMPARE(awaitTask(m_db->countItems()), 0);
    RawDb raw(path());
    QCOMPARE(raw.rows("PRAGMA user_version"), (QList<QStringList>{{"2"}}));
    const QList<QStringList> expectedItems{
        {"id", "TEXT", "0", "NULL", "1"},         {"enc_json", "TEXT", "1", "NULL", "0"},
        {"updated_at", "TEXT", "1", "NULL", "0"}, {"type", "INTEGER", "0", "NULL", "0"},
        {"folder_id", "TEXT", "0", "NULL", "0"},  {"favorite", "INTEGER", "1", "0", "0"},
        {"name_lower", "TEXT", "0", "NULL", "0"}, {"meta_ready", "INTEGER", "1", "0", "0"},
    };
    QCOMPARE(raw.rows("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info('items')"), expectedItems);
    const QList<QStringList> expectedFolders{{"id", "TEXT", "0", "NULL", "1"}, {"enc_json", "TEXT", "1", "NULL", "0"}};
    QCOMPARE(raw.rows("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info('folders')"),
             expectedFolders);
    const QList<QStringList> expectedIndexes{
        {"idx_items_fav_updated", "CREATE INDEX idx_items_fav_updated ON items(favorite, updated_at DESC)"},
        {"idx_items_folder_updated", "CREATE INDEX idx_items_folder_updated ON items(folder_id, updated_at DESC)"},
        {"idx_items_name_lower", "CREATE INDEX idx_items_name_lower ON items(name_lower)"},
        {"idx_items_type_updated", "CREATE INDEX idx_items_type_updated ON items(type, updated_at DESC)"},
        {"idx_items_updated", "CREATE INDEX idx_items_updated ON items(updated_at DESC)"},
    };
    QCOMPARE(raw.rows("SELECT name, sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL ORDER BY name"),
             expectedIndexes);
}

void TestLocalVaultDb::upgradeFromVersionOne()
{
    {
        RawDb raw(path());
        raw.exec("CREATE TABLE items (id TEXT PRIMARY KEY, enc_json TEXT NOT NULL, updated_at TEXT NOT NULL)");
        raw.exec("CREATE TABLE folders (id TEXT PRIMARY KEY, enc_json TEXT NOT NULL)");
        raw.exec("PRAGMA user_version = 1");
        for (const auto &[id, type] : {std::pair{"a", CipherType::Login}, {"b", CipherType::Card}}) {
            const QString record = LocalCrypto::seal(*m_crypto.keys(),
                                                     QString::fromUtf8(localItemToJson(makeItem(id, type))));
            raw.exec(
                QStringLiteral("INSERT INTO items VALUES ('%1', '%2', '2001-01-01T00:00:00.000')").arg(id, record));
        }
    }
    QCOMPARE(awaitTask(m_db->countItems()), 2);
    {
        RawDb raw(path());
        QCOMPARE(raw.rows("PRAGMA user_version"), (QList<QStringList>{{"2"}}));
        QCOMPARE(raw.rows("SELECT name FROM pragma_table_info('items')").size(), 8);
        QCOMPARE(raw.rows("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name LIKE 'idx_items_%'"),
                 (QList<QStringList>{{"5"}}));
        QCOMPARE(raw.rows("SELECT id, type, favorite, meta_ready FROM items ORDER BY id"),
                 (QList<QStringList>{{"a", "NULL", "0", "0"}, {"b", "NULL", "0", "0"}}));
    }
    QVERIFY(!awaitTask(m_db->isMetadataReady()));
    const VaultItemFilter logins{CipherType::Login};
    QVERIFY(awaitTask(m_db->loadItemsPage(m_crypto, 10, 0, logins)).isEmpty());
    QCOMPARE(awaitTask(m_db->repopulateMetadata(m_crypto)), 2);
    QVERIFY(awaitTask(m_db->isMetadataReady()));
    QCOMPARE(ids(awaitTask(m_db->loadItemsPage(m_crypto, 10, 0, logins))), QStringList{"a"});
    RawDb raw(path());
    QCOMPARE(raw.rows("SELECT id, type, name_lower, meta_ready FROM items ORDER BY id"),
             (QList<QStringList>{{"a", "0", "NULL", "1"}, {"b", "2", "NULL", "1"}}));
}

void TestLocalVaultDb::pagesNewestFirst()
{
    for (int i = 0; i < 5; ++i)
        awaitTask(m_db->upsertItem(makeItem(QString::number(i)), m_crypto, kWrittenAt));
    QCOMPARE(ids(awaitTask(m_db->loadItemsPage(m_crypto, 3, 0))), (QStringList{"4", "3", "2"}));
    QCOMPARE(ids(awaitTask(m_db->loadItemsPage(m_crypto, 3, 3))), (QStringList{"1", "0"}));

    awaitTask(m_db->upsertItem(makeItem(QStringLiteral("1"), CipherType::Login, QStringLiteral("renamed")), m_crypto,
                               kWrittenAt));
    const QList<VaultItem> all = awaitTask(m_db->loadItems(m_crypto));
    QCOMPARE(ids(all), (QStringList{"1", "4", "3", "2", "0"}));
    QCOMPARE(all.first().name, QStringLiteral("renamed"));
    QCOMPARE(awaitTask(m_db->countItems()), 5);

    awaitTask(m_db->deleteItem(QStringLiteral("3")));
    QCOMPARE(ids(awaitTask(m_db->loadItems(m_crypto))), (QStringList{"1", "4", "2", "0"}));

    const QString updatedAt = RawDb(path()).rows("SELECT updated_at FROM items LIMIT 1").first().first();
    QVERIFY2(
        QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z$)")).match(updatedAt).hasMatch(),
        qPrintable(updatedAt));
}

void TestLocalVaultDb::typeFilterUsesIndexColumn()
{
    awaitTask(m_db->upsertItem(makeItem("l1"), m_crypto, kWrittenAt));
    awaitTask(m_db->upsertItem(makeItem("n1", CipherType::SecureNote), m_crypto, kWrittenAt));
    awaitTask(m_db->upsertItem(makeItem("l2"), m_crypto, kWrittenAt));
    awaitTask(m_db->upsertItem(makeItem("s1", CipherType::SshKey), m_crypto, kWrittenAt));
    QCOMPARE(ids(awaitTask(m_db->loadItemsPage(m_crypto, 10, 0, {CipherType::Login}))), (QStringList{"l2", "l1"}));
    QCOMPARE(ids(awaitTask(m_db->loadItemsPage(m_crypto, 10, 0, {CipherType::SshKey}))), QStringList{"s1"});
    QCOMPARE(ids(awaitTask(m_db->loadItemsPage(m_crypto, 1, 1, {CipherType::Login}))), QStringList{"l1"});
    QCOMPARE(RawDb(path()).rows("SELECT type, favorite, meta_ready FROM items WHERE id = 's1'"),
             (QList<QStringList>{{"4", "0", "1"}}));
}

void TestLocalVaultDb::foreignRowsAreSkippedAndCounted()
{
    awaitTask(m_db->upsertItem(makeItem("mine"), m_crypto, kWrittenAt));
    awaitTask(m_db->upsertItem(makeItem("theirs"), m_otherCrypto, kWrittenAt));
    RawDb(path()).exec("UPDATE items SET meta_ready = 0");
    QCOMPARE(awaitTask(m_db->countItems()), 2);
    const LocalItemPage page = awaitTask(m_db->readItemsPage(m_crypto, 10, 0));
    QCOMPARE(ids(page.items), QStringList{"mine"});
    QCOMPARE(page.rowsRead, 2);
    QCOMPARE(awaitTask(m_db->repopulateMetadata(m_crypto)), 1);
    QVERIFY(!awaitTask(m_db->isMetadataReady()));
    QCOMPARE(RawDb(path()).rows("SELECT meta_ready FROM items WHERE id = 'theirs'"), (QList<QStringList>{{"0"}}));

    awaitTask(m_db->upsertFolder({"f1", "Mine"}, m_crypto));
    awaitTask(m_db->upsertFolder({"f2", "Theirs"}, m_otherCrypto));
    QCOMPARE(awaitTask(m_db->loadFolders(m_crypto)), (QList<VaultFolder>{{"f1", "Mine"}}));
}

void TestLocalVaultDb::malformedRecordsAreSkipped_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("readable");
    QTest::newRow("minimal") << QByteArray(R"({"id":"x","type":1,"name":"n"})") << true;
    QTest::newRow("type 7") << QByteArray(R"({"id":"x","type":7,"name":"n"})") << false;
    QTest::newRow("type 1.5") << QByteArray(R"({"id":"x","type":1.5,"name":"n"})") << false;
    QTest::newRow("type as text") << QByteArray(R"({"id":"x","type":"1","name":"n"})") << false;
    QTest::newRow("no name") << QByteArray(R"({"id":"x","type":1})") << false;
    QTest::newRow("numeric id") << QByteArray(R"({"id":5,"type":1,"name":"n"})") << false;
    QTest::newRow("favorite as text") << QByteArray(R"({"id":"x","type":1,"name":"n","favorite":"yes"})") << false;
    QTest::newRow("tag not text") << QByteArray(R"({"id":"x","type":1,"name":"n","tags":[1]})") << false;
    QTest::newRow("login not object") << QByteArray(R"({"id":"x","type":0,"name":"n","login":"u"})") << false;
    QTest::newRow("username not text") << QByteArray(R"({"id":"x","type":0,"name":"n","login":{"username":3}})")
                                       << false;
    QTest::newRow("not json") << QByteArray("not json") << false;
    QTest::newRow("null details and odd date")
        << QByteArray(R"({"id":"x","type":0,"name":"n","login":null,"revisionDate":"soon","favorite":null})") << true;
}

void TestLocalVaultDb::malformedRecordsAreSkipped()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, readable);
    QCOMPARE(awaitTask(m_db->countItems()), 0);
    insertRawRecord(QStringLiteral("x"), json);
    QCOMPARE(awaitTask(m_db->loadItemsPage(m_crypto, 10, 0)).size(), readable ? 1 : 0);
    QCOMPARE(awaitTask(m_db->countItems()), 1);
}

void TestLocalVaultDb::itemRecordRoundTrip()
{
    VaultItem item = makeItem("full", CipherType::Identity, QStringLiteral("Everything"));
    item.folderId = QStringLiteral("folder");
    item.favorite = true;
    item.reprompt = 1;
    item.notes = QStringLiteral("line 1\nline 2 \"quoted\" ✓");
    item.tags = {"work", "ünï"};
    item.revisionDate = QDateTime(QDate(2023, 1, 2), QTime(3, 4, 5, 678), Qt::LocalTime);
    item.login = LoginDetails{QStringLiteral("u"),
                              QString(),
                              QStringLiteral("otpauth://totp/x"),
                              {"https://one", "ssh://two"},
                              QDateTime(QDate(2030, 1, 1), QTime(12, 0), Qt::UTC)};
    item.card = CardDetails{QStringLiteral("Holder"), QStringLiteral("Visa"), QStringLiteral("4111"),
                            QStringLiteral("01"),     QStringLiteral("2030"), std::nullopt};
    IdentityDetails identity;
    identity.firstName = QStringLiteral("Ada");
    identity.address3 = QStringLiteral("Third line");
    identity.licenseNumber = QStringLiteral("L-1");
    item.identity = identity;
    item.fields = {CustomField{QStringLiteral("pin"), QStringLiteral("1234"), CustomFieldType::Hidden, std::nullopt},
                   CustomField{QStringLiteral("flag"), QStringLiteral("true"), CustomFieldType::Boolean, std::nullopt},
                   CustomField{QStringLiteral("link"), std::nullopt, CustomFieldType::Linked, 100}};
    item.sshKey = SshKeyDetails{QStringLiteral("-----BEGIN OPENSSH PRIVATE KEY-----\nabc\n"),
                                QStringLiteral("ssh-ed25519 AAAA"), QStringLiteral("SHA256:xyz")};

    awaitTask(m_db->upsertItem(item, m_crypto, kWrittenAt));
    const QList<VaultItem> read = awaitTask(m_db->loadItems(m_crypto));
    QCOMPARE(read.size(), 1);
    QCOMPARE(read.first(), item);
    QCOMPARE(RawDb(path()).rows("SELECT type, folder_id, favorite, name_lower, meta_ready FROM items"),
             (QList<QStringList>{{"3", "folder", "1", "NULL", "1"}}));
}

void TestLocalVaultDb::itemRecordKeyOrder()
{
    VaultItem item = makeItem("k");
    item.revisionDate = QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5, 6), Qt::LocalTime);
    item.login->passwordExpiresAt = QDateTime(QDate(2030, 6, 1), QTime(8, 0), Qt::UTC);
    const QByteArray json = localItemToJson(item);
    QCOMPARE(json, QByteArray(R"({"id":"k","type":0,"name":"Item k","folderId":null,"favorite":false,"reprompt":0,)"
                              R"("notes":null,"revisionDate":"2024-01-02T03:04:05.006","tags":[],"login":)"
                              R"({"username":"user","password":"pw","totp":null,"uris":["https://a.example"],)"
                              R"("passwordExpiresAt":"2030-06-01T08:00:00.000Z"}})"));
}

void TestLocalVaultDb::writesNeedKeys()
{
    LocalCrypto locked;
    try {
        awaitTask(m_db->upsertItem(makeItem("x"), locked, kWrittenAt));
        QFAIL("write without keys succeeded");
    } catch (const StateError &e) {
        QCOMPARE(e.displayText(), QStringLiteral("Bad state: Vault not unlocked"));
    }
    QCOMPARE(awaitTask(m_db->countItems()), 0);
    awaitTask(m_db->upsertItem(makeItem("x"), m_crypto, kWrittenAt));
    QVERIFY(awaitTask(m_db->loadItems(locked)).isEmpty());
}

void TestLocalVaultDb::closeAndReopen()
{
    awaitTask(m_db->close());
    awaitTask(m_db->upsertItem(makeItem("before"), m_crypto, kWrittenAt));
    awaitTask(m_db->close());
    awaitTask(m_db->close());
    // The file can be replaced while closed; the next operation opens what is there.
    QVERIFY(QFile::remove(path()));
    QCOMPARE(awaitTask(m_db->countItems()), 0);
}

void TestLocalVaultDb::vaultMetaRecord()
{
    const LocalVaultMeta none = awaitTask(m_db->readVaultMeta());
    QVERIFY(!none.salt && !none.verifier && !none.kdf);
    QVERIFY(!QFile::exists(path()));

    awaitTask(m_db->writeVaultMeta(QStringLiteral("00ff"), QStringLiteral("verifier="), LocalKdfParams{}));
    awaitTask(m_db->close());
    const LocalVaultMeta meta = awaitTask(m_db->readVaultMeta());
    QCOMPARE(meta.salt, QStringLiteral("00ff"));
    QCOMPARE(meta.verifier, QStringLiteral("verifier="));
    QVERIFY(meta.kdf && *meta.kdf == LocalKdfParams{});
}

void TestLocalVaultDb::pythonReadsWhatAppWrote()
{
    if (QStandardPaths::findExecutable("python3").isEmpty())
        QSKIP("python3 is not installed");
    VaultItem item = makeItem("py", CipherType::Login, QStringLiteral("Grüße"));
    item.notes = QStringLiteral("日本");
    awaitTask(m_db->upsertItem(item, m_crypto, kWrittenAt));
    awaitTask(m_db->upsertItem(makeItem("card", CipherType::Card), m_crypto, kWrittenAt));
    awaitTask(m_db->upsertFolder({"f", "Banking"}, m_crypto));
    awaitTask(m_db->close());

    const auto keys = *m_crypto.keys();
    QProcess python;
    python.start("python3", {QStringLiteral(OLVARIN_TEST_DATA_DIR "/standalone/standalone_db_tool.py"), "read", path(),
                             hex(keys.encryptionKey), hex(keys.macKey)});
    QVERIFY(python.waitForFinished(120000));
    if (python.exitCode() != 0 && python.readAllStandardError().contains("No module named"))
        QSKIP("python3 cryptography is not installed");
    QCOMPARE(python.exitCode(), 0);
    const QJsonObject out = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    const QJsonArray items = out.value("items").toArray();
    QCOMPARE(items.size(), 2);
    QCOMPARE(items.at(0).toObject().value("id").toString(), QStringLiteral("card"));
    QCOMPARE(items.at(1).toObject().value("name").toString(), QStringLiteral("Grüße"));
    QCOMPARE(items.at(1).toObject().value("notes").toString(), QStringLiteral("日本"));
    QCOMPARE(out.value("folders").toArray().at(0).toObject().value("name").toString(), QStringLiteral("Banking"));
}

void TestLocalVaultDb::appReadsWhatPythonWrote()
{
    if (QStandardPaths::findExecutable("python3").isEmpty())
        QSKIP("python3 is not installed");
    QCOMPARE(awaitTask(m_db->countItems()), 0); // creates the schema
    awaitTask(m_db->close());
    const QByteArray data = R"({"items":[{"id":"p1","type":2,"name":"Visa","folderId":"f","favorite":true,
        "reprompt":1,"notes":null,"revisionDate":"2024-02-03T04:05:06.000Z","tags":["t"],
        "card":{"cardholderName":"A","brand":"Visa","number":"4111","expMonth":"1","expYear":"2031","code":"123"}}],
        "folders":[{"id":"f","name":"Cards"}]})";
    const auto keys = *m_crypto.keys();
    QProcess python;
    python.start("python3", {QStringLiteral(OLVARIN_TEST_DATA_DIR "/standalone/standalone_db_tool.py"), "write", path(),
                             hex(keys.encryptionKey), hex(keys.macKey), QString::fromUtf8(data)});
    QVERIFY(python.waitForFinished(120000));
    if (python.exitCode() != 0 && python.readAllStandardError().contains("No module named"))
        QSKIP("python3 cryptography is not installed");
    QCOMPARE(python.exitCode(), 0);

    const QList<VaultItem> items = awaitTask(m_db->loadItemsPage(m_crypto, 10, 0, {CipherType::Card}));
    QCOMPARE(items.size(), 1);
    const VaultItem &item = items.first();
    QCOMPARE(item.name, QStringLiteral("Visa"));
    QCOMPARE(item.folderId, QStringLiteral("f"));
    QVERIFY(item.favorite);
    QCOMPARE(item.reprompt, 1);
    QCOMPARE(item.revisionDate, QDateTime(QDate(2024, 2, 3), QTime(4, 5, 6), Qt::UTC));
    QCOMPARE(item.card->code, QStringLiteral("123"));
    QCOMPARE(awaitTask(m_db->loadFolders(m_crypto)), (QList<VaultFolder>{{"f", "Cards"}}));
}

OLVARIN_TEST_GUILESS(TestLocalVaultDb)
#include "tst_local_vault_db.moc"
