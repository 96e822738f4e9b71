/*
 * Checks how a KeePass database is connected, listed and let go as an import source. The real
 * reader opens copies of fixture databases, while the dialogs, the clock and the keychain are
 * fakes that the tests fill or read. Connecting opens the file once to prove the password, then
 * leaves the path in the preferences and the password in the keychain; loading depends on those
 * two, so a test has to connect before it loads. The worker's run count shows when a database was
 * really opened.
 */
#include "core/errors.h"
#include "features/import/data/keepass/kdbx_reader.h"
#include "features/import/data/keepass_provider.h"
#include "foundation/worker/worker_runner.h"
#include "platform/platform_error.h"
#include "platform/preferences/preferences_store.h"
#include "support/await_task.h"
#include "support/fake_clock.h"
#include "support/fake_third_party_prompts.h"
#include "support/in_memory_keychain.h"
#include "test_main/olvarin_test.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The ä makes the encoding of the password count: one row below fails with a plain a in its place.
// The ASCII word at the front is what the preferences file is searched for.
const QString kPassword = QStringLiteral("fixture-Pässword 1");

// The source over the real reader, a preferences file and a keychain of its own; database files
// are copies of the fixtures in a temporary directory.
struct KeePassFixture
{
    // Members are built in this order and destroyed in reverse: the directory must exist before
    // the preferences file is placed in it, and the provider, which holds pointers to members
    // above it, comes last so that it goes first.
    QTemporaryDir dir;
    PreferencesStore preferences{dir.filePath(QStringLiteral("prefs.ini"))};
    InMemoryKeychain keychain;
    KdbxReader reader;
    CountingWorkerRunner worker;
    FakeThirdPartyPrompts prompts;
    FakeClock clock;
    QObject page;
    KeePassProvider provider{{&preferences, &keychain, &reader, &worker, &prompts, &clock}};

    QString copy(const QString &fixture, const QString &name = QStringLiteral("db.kdbx"))
    {
        const QString path = dir.filePath(name);
        // QFile::copy refuses to overwrite, so an earlier copy under the same name has to go
        // first.
        QFile::remove(path);
        QFile::copy(QStringLiteral(OLVARIN_TEST_DATA_DIR "/keepass/") + fixture, path);
        return path;
    }
    void connect(const QString &path, const QString &password)
    {
        // Replacing the whole lists leaves one answer for each dialog. A failed connect leaves
        // this helper as an exception.
        prompts.files = {path};
        prompts.passwords = {password};
        awaitTask(provider.connect(&page));
    }
    bool stored() const
    {
        // True when either half is left behind, so a negated check proves that both the path and
        // the password are gone.
        return preferences.value(kKeePassFilePathKey) || keychain.entries().contains(kKeePassPasswordKey);
    }
};

template<typename T>
QString providerFailureOf(QCoro::Task<T> task)
{
    // A PlatformError gives its bare code, such as file_unreadable; anything else gives its
    // display text, such as "Exception: import_not_connected". The empty string means that the
    // task succeeded.
    try {
        awaitTask(std::move(task));
    } catch (const PlatformError &error) {
        return error.code();
    } catch (...) {
        return displayTextOf(std::current_exception());
    }
    return QString();
}

} // namespace

class TestKeePassProvider : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void connectStoresPathAndPasswordApart()
    {
        KeePassFixture f;
        QVERIFY(!awaitTask(f.provider.isConnected()));
        const QString path = f.copy(QStringLiteral("kdbx4_argon2id_chacha20.kdbx"));
        f.connect(path, kPassword);
        QCOMPARE(f.prompts.passwordAskedFor, QStringList{path});
        QCOMPARE(f.preferences.value(kKeePassFilePathKey), path);
        QCOMPARE(f.keychain.entries().value(kKeePassPasswordKey), kPassword);
        QCOMPARE(f.preferences.keys(), QStringList{kKeePassFilePathKey});
        // The file is read back from disk. It also holds the database path, so a copy named with
        // the word searched for would fail the check as well.
        QFile ini(f.preferences.filePath());
        QVERIFY(ini.open(QIODevice::ReadOnly));
        QVERIFY2(!ini.readAll().contains("fixture"), "the password reached the preferences file");
        QVERIFY(awaitTask(f.provider.isConnected()));
        QCOMPARE(f.worker.runs(), 1); // the file was opened off the UI thread

        // A moved file makes the source not connected.
        QFile::rename(path, path + QStringLiteral(".moved"));
        QVERIFY(!awaitTask(f.provider.isConnected()));
    }

    void failedOrCancelledConnectStoresNothing_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("failure");
        QTest::newRow("wrong password") << "kdbx3_aeskdf_aes.kdbx"
                                        << "fixture-Password 1"
                                        << "keepass_wrong_password";
        QTest::newRow("not a database") << "../keepass/package.json" << kPassword << "keepass_not_a_database";
        QTest::newRow("unreadable") << "" << kPassword << "file_unreadable";
    }
    void failedOrCancelledConnectStoresNothing()
    {
        QFETCH(QString, fixture);
        QFETCH(QString, password);
        QFETCH(QString, failure);
        KeePassFixture f;
        const QString path = fixture.isEmpty() ? f.dir.filePath(QStringLiteral("missing.kdbx")) : f.copy(fixture);
        f.prompts.files = {path};
        f.prompts.passwords = {password};
        QCOMPARE(providerFailureOf(f.provider.connect(&f.page)), failure);
        QVERIFY(!f.stored());
        QVERIFY(!awaitTask(f.provider.isConnected()));
    }

    void cancellingEitherDialogStoresNothing()
    {
        KeePassFixture f;
        awaitTask(f.provider.connect(&f.page)); // no file picked
        QVERIFY(f.prompts.passwordAskedFor.isEmpty());
        f.prompts.files = {f.copy(QStringLiteral("kdbx3_aeskdf_aes.kdbx"))};
        awaitTask(f.provider.connect(&f.page)); // password dialog cancelled
        QCOMPARE(f.prompts.passwordAskedFor.size(), 1);
        QVERIFY(!f.stored());
        // Neither attempt got as far as opening the database: that waits for both answers.
        QCOMPARE(f.worker.runs(), 0);
    }

    // Entries of sub-groups before a group's own, the recycle bin included, the root group's own
    // entries last; each mapped to a login.
    void itemsInOrderAndMapped()
    {
        KeePassFixture f;
        f.connect(f.copy(QStringLiteral("kdbx3_aeskdf_aes.kdbx")), kPassword);
        const QList<VaultItem> items = awaitTask(f.provider.loadItems());
        QStringList names;
        for (const VaultItem &item : items)
            names << item.name;
        // The recycle bin is the first group of the fixtures' root.
        QCOMPARE(names,
                 QStringList({"Deleted entry", "Nested mail", "Bank – Zürich", "(no title)", "", "日本語のエントリ"}));
        for (const VaultItem &item : items) {
            QCOMPARE(item.type, CipherType::Login);
            // The id is the Base64 text of the 16-octet entry UUID. Decoding skips characters that
            // are not Base64, so encoding the result again is what proves the padded standard
            // form.
            QCOMPARE(QByteArray::fromBase64(item.id.toLatin1()).size(), 16);
            QCOMPARE(QString::fromLatin1(QByteArray::fromBase64(item.id.toLatin1()).toBase64()), item.id);
            QVERIFY(!item.favorite && item.reprompt == 0 && !item.folderId && item.fields.isEmpty());
        }
        const VaultItem &bank = items[2];
        QCOMPARE(bank.login->username, QStringLiteral("jörg"));
        QCOMPARE(bank.login->password, QStringLiteral("pässwörd€✓"));
        QCOMPARE(bank.login->uris, QStringList({"https://bank.example.ch/login"}));
        QCOMPARE(bank.notes, std::nullopt);
        QCOMPARE(bank.revisionDate, QDateTime(QDate(2024, 2, 2), QTime(8, 30), Qt::UTC));
        const VaultItem &untitled = items[3];
        QCOMPARE(untitled.login->uris, QStringList());
        QCOMPARE(untitled.login->username, QStringLiteral("untitled-user"));
        const VaultItem &emptyTitle = items[4];
        QVERIFY(emptyTitle.login->uris.isEmpty()); // an empty URL gives no URI
        QCOMPARE(emptyTitle.notes, std::nullopt);  // nor do empty notes
        QCOMPARE(items[1].notes, QStringLiteral("Second line\nand more"));
        QCOMPARE(items[1].login->uris, QStringList({"https://mail.example.org"}));
    }

    void entryWithoutTimesGetsNow()
    {
        KeePassEntry entry;
        // Sixteen octets of 1 make the expected id easy to follow: the octets 01 01 01 encode as
        // AQEB, five times over, and the last one as AQ==, 24 characters in all.
        entry.uuid = QByteArray(16, '\x01');
        entry.strings.insert(QStringLiteral("UserName"), QStringLiteral("u"));
        const QDateTime now(QDate(2026, 5, 6), QTime(7, 8));
        const VaultItem item = keepassEntryToVaultItem(entry, now);
        QCOMPARE(item.revisionDate, now);
        QCOMPARE(item.name, QStringLiteral("(no title)"));
        QCOMPARE(item.login->password, std::nullopt);
        QCOMPARE(item.id, QStringLiteral("AQEBAQEBAQEBAQEBAQEBAQ=="));
    }

    // The opened database is kept from the first load until the next connect or disconnect.
    void cacheLivesUntilConnectOrDisconnect()
    {
        KeePassFixture f;
        QCOMPARE(providerFailureOf(f.provider.loadItems()), QStringLiteral("Exception: import_not_connected"));
        const QString first = f.copy(QStringLiteral("kdbx3_aeskdf_aes_plain.kdbx"), QStringLiteral("first.kdbx"));
        f.connect(first, kPassword);
        // The connect was the first worker run and this load is the second: the database opened to
        // check the password is not kept for loading.
        QCOMPARE(awaitTask(f.provider.loadItems()).size(), 6);
        QFile::remove(first);
        QCOMPARE(awaitTask(f.provider.loadItems()).size(), 6);
        QCOMPARE(awaitTask(f.provider.loadItems()).size(), 6);
        QCOMPARE(f.worker.runs(), 2); // the later loads read nothing

        const QString second = f.copy(QStringLiteral("kdbx4_argon2d_aes.kdbx"), QStringLiteral("second.kdbx"));
        f.connect(second, kPassword);
        QCOMPARE(f.preferences.value(kKeePassFilePathKey), second);
        // Had the first database survived the second connect, the load would still give 6 items;
        // had the connect kept the one it opened, the load would succeed too. The failure rules
        // out both.
        QFile::remove(second);
        QCOMPARE(providerFailureOf(f.provider.loadItems()), QStringLiteral("file_unreadable"));

        awaitTask(f.provider.disconnect());
        QVERIFY(!f.stored());
        QCOMPARE(providerFailureOf(f.provider.loadItems()), QStringLiteral("Exception: import_not_connected"));
    }
};

OLVARIN_TEST_GUILESS(TestKeePassProvider)
#include "tst_keepass_provider.moc"
