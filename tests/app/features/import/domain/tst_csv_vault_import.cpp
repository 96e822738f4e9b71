/*
 * Checks how a list of vault items is imported into an open vault, and which items count as
 * duplicates. The key table pins what makes two items equal, and the import tests then build on
 * those keys, comparing the imported and duplicate counts with what the store or the recording
 * repository holds afterwards. Local tests run over a real local store and read its loaded state,
 * while server tests read the repository's record of created items. Held workers, a counter of
 * queued calls and a progress callback expose the order and the cost of the steps in between.
 */
#include "../import_test_env.h"

#include "features/import/domain/csv_vault_import.h"
#include "features/import/domain/third_party_import.h"
#include "features/import/domain/vault_import_dedup.h"
#include "features/local_vault/domain/local_vault_store.h"
#include "features/vault/domain/vault_store.h"
#include "support/held_worker_runner.h"
#include "support/queued_call_counter.h"
#include "test_main/olvarin_test.h"

#include <QtTest>

namespace {

// Leaves the login, card and identity details unset, so the key table can also cover items whose
// details are missing.
VaultItem itemOf(CipherType type, const QString &name)
{
    VaultItem item;
    item.type = type;
    item.name = name;
    return item;
}

// User and URI are the same for each item, so the name alone decides whether two of them are
// duplicates. The empty id marks them as not yet stored.
QList<VaultItem> newLogins(const QStringList &names)
{
    QList<VaultItem> items;
    for (const QString &name : names)
        items << importTestLogin(QString(), name, QStringLiteral("u"), QStringLiteral("https://x.example"));
    return items;
}

} // namespace

class TestCsvVaultImport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A key is a type letter, the name and the type's own details, joined by bars. Missing details
    // leave their places empty but keep the bars, so a login without details gives "l|L||" and not
    // "l|L".
    void dedupKeys_data()
    {
        QTest::addColumn<VaultItem>("item");
        QTest::addColumn<QString>("key");
        VaultItem login = importTestLogin("1", " Site", "ann", "https://a");
        // The second URI must not show up in the key: two logins that differ just in later URIs
        // count as the same item.
        login.login->uris << QStringLiteral("https://b");
        QTest::newRow("login: username and first URI, untrimmed") << login << "l| Site|ann|https://a";
        VaultItem bareLogin = itemOf(CipherType::Login, "L");
        QTest::newRow("login without details") << bareLogin << "l|L||";
        VaultItem note = itemOf(CipherType::SecureNote, "N");
        // The text of a note stays out of its key, so two notes with one name and different text
        // are duplicates.
        note.notes = QStringLiteral("whatever");
        QTest::newRow("note: name only") << note << "n|N|";
        VaultItem card = itemOf(CipherType::Card, "C");
        card.card = CardDetails{};
        card.card->number = QStringLiteral("4111");
        QTest::newRow("card: number") << card << "c|C|4111";
        VaultItem identity = itemOf(CipherType::Identity, "I");
        identity.identity = IdentityDetails{};
        identity.identity->email = QStringLiteral("a@b");
        QTest::newRow("identity: e-mail") << identity << "i|I|a@b";
        VaultItem key = itemOf(CipherType::SshKey, "S");
        QTest::newRow("ssh key without details") << key << "s|S|";
    }
    void dedupKeys()
    {
        QFETCH(VaultItem, item);
        QFETCH(QString, key);
        QCOMPARE(vaultImportDedupKey(item), key);
    }

    void localImportSkipsWhatTheVaultHoldsAndRepeatsInTheFile()
    {
        LocalImportEnv env;
        // More than one page already in the file: the rows beyond the first page count too.
        for (int i = 0; i < LocalVaultNotifier::kPageSize + 5; ++i)
            awaitTask(env.store().store(
                importTestLogin(QString(), QStringLiteral("old %1").arg(i), "u", "https://x.example")));
        // The check below needs a state that lists part of the rows, with more still in the
        // database. Without that, the import could find its duplicates in the list alone and the
        // test would prove nothing.
        awaitTask(env.vault().unlock());
        QVERIFY(env.loaded().hasMore);

        VaultStore &vault = env.container->read(vaultStoreProvider);
        QVERIFY(!vault.serverActions());
        QVERIFY(vault.isLoaded());
        // "old 0" and "old 204" are the first and last stored rows when a page holds 200, so
        // whichever end the first page shows, one of them lies beyond it. The second "new" repeats
        // a row of the file itself.
        QList<VaultItem> items = newLogins({"old 0", "new", "new", "NEW", "old 204"});
        QList<std::pair<int, int>> progress;
        const CsvVaultImportCounts counts = awaitTask(importIntoVault(
            vault, env.workers(), items, [&](int done, int total) { progress << std::pair(done, total); }));
        QCOMPARE(counts.imported, 2); // "new" and "NEW": letter case matters
        QCOMPARE(counts.duplicates, 3);
        // Duplicates count as done too: two saved and three skipped rows report 5 of 5, in a
        // single batch.
        QCOMPARE(progress, (QList<std::pair<int, int>>{{5, 5}}));
        QCOMPARE(env.loaded().totalCount, LocalVaultNotifier::kPageSize + 7);

        // The same file again: nothing new.
        VaultStore &again = env.container->read(vaultStoreProvider);
        // The progress callback may be left out. The two names saved by the first run now match
        // the vault, so all five rows are duplicates.
        const CsvVaultImportCounts second = awaitTask(importIntoVault(again, env.workers(), items));
        QCOMPARE(second.imported, 0);
        QCOMPARE(second.duplicates, 5);
    }

    // An import big enough that its last batch is put in front of the list on a worker: when
    // the import reports done, the list already holds every item it wrote.
    void localImportIsListedWhenItReportsDone_data()
    {
        QTest::addColumn<bool>("thirdParty");
        QTest::newRow("CSV") << false;
        QTest::newRow("other app's file") << true;
    }
    void localImportIsListedWhenItReportsDone()
    {
        QFETCH(bool, thirdParty);
        LocalImportEnv env;
        VaultStore &vault = env.container->read(vaultStoreProvider);
        QList<VaultItem> items;
        // This is the smallest count at which the list is built on a worker, the case where the
        // import could report done too early.
        for (int i = 0; i < LocalVaultStore::kListOnWorkerFrom; ++i)
            items << importTestLogin(QString(), QStringLiteral("item %1").arg(i), "u", "https://x.example");
        // The list is read in the same coroutine, right after the import resumes it. Reading it
        // after the outer wait could give the event loop time to finish a late listing and hide
        // the error. The lambda has no captures and takes its arguments as parameters, so the
        // coroutine does not depend on the closure.
        auto importAndCount = [](VaultStore &vault, QList<VaultItem> items, bool thirdParty,
                                 LocalImportEnv &env) -> QCoro::Task<qsizetype> {
            if (thirdParty)
                co_await importThirdPartyItems(vault, items, QDateTime::currentDateTime());
            else
                co_await importIntoVault(vault, env.workers(), items);
            co_return env.loaded().items.size();
        };
        const qsizetype listedWhenDone = awaitTask(importAndCount(vault, items, thirdParty, env));
        QCOMPARE(listedWhenDone, items.size());
        QCOMPARE(env.loaded().totalCount, items.size());
    }

    // Each row saved on its own came back to the UI thread from the database's thread, a turn of
    // the event loop per row; rows stored together cost a turn per batch.
    void localImportCostsTheUiThreadATurnPerBatchNotPerRow()
    {
        LocalImportEnv env;
        VaultStore &vault = env.container->read(vaultStoreProvider);
        QStringList names;
        for (int i = 0; i < 1200; ++i)
            names << QStringLiteral("item %1").arg(i);
        // Created after the vault is set up, so the calls queued by the setup are not counted.
        QueuedCallCounter counter;
        const CsvVaultImportCounts counts = awaitTask(importIntoVault(vault, env.workers(), newLogins(names)));
        // Read before the checks, directly after the import. One turn per row would give at least
        // 1200, far above the limit of 100, while a few batches stay well below it.
        const int turns = counter.count();
        QCOMPARE(counts.imported, 1200);
        QCOMPARE(env.loaded().totalCount, 1200);
        QCOMPARE(env.loaded().items.size(), 1200);
        QVERIFY2(turns < 100, qPrintable(QStringLiteral("%1 queued calls").arg(turns)));
    }

    // Progress comes once per batch of rows handled, duplicates included, and last for the whole file.
    void progressIsHeardPerBatch()
    {
        LocalImportEnv env;
        VaultStore &vault = env.container->read(vaultStoreProvider);
        QStringList names;
        // Rows 0 to 699 have new names, and rows 700 to 1099 come out as "item 0" to "item 399"
        // again.
        for (int i = 0; i < 1100; ++i)
            names << QStringLiteral("item %1").arg(i % 700); // the last 400 rows repeat earlier ones
        QList<std::pair<int, int>> progress;
        const CsvVaultImportCounts counts = awaitTask(importIntoVault(
            vault, env.workers(), newLogins(names), [&](int done, int total) { progress << std::pair(done, total); }));
        QCOMPARE(counts.imported, 700);
        QCOMPARE(counts.duplicates, 400);
        // Batches end after 500 rows whatever those rows hold. The first has 500 new rows, the
        // second 200 new and 300 repeated, and the last 100 repeated rows, which still report
        // progress.
        QCOMPARE(progress, (QList<std::pair<int, int>>{{500, 1100}, {1000, 1100}, {1100, 1100}}));
        // Newest first, in the file's order.
        QCOMPARE(env.loaded().items.first().name, QStringLiteral("item 699"));
        QCOMPARE(env.loaded().items.last().name, QStringLiteral("item 0"));
    }

    // Working out the keys of a large vault and file held the UI thread: they come from the
    // workers, the import writes nothing before they are known, and lets go of them there.
    void localImportWorksOutItsKeysOnTheWorkers()
    {
        LocalImportEnv env;
        awaitTask(env.store().store(importTestLogin(QString(), "held", "u", "https://x.example")));
        VaultStore &vault = env.container->read(vaultStoreProvider);
        // Keeps the submitted work until the test lets it run, which freezes the import at the
        // point where it waits for its keys.
        HeldWorkerRunner workers;
        std::optional<CsvVaultImportCounts> counts;
        const QList<VaultItem> file = newLogins({"one", "held", "two", "one", "three"});
        // The closure has a name because a coroutine lambda reaches its captures through the
        // closure object. A temporary closure would be gone once the import first suspends.
        auto importing = [&vault, &workers, &counts, &file]() -> QCoro::Task<> {
            counts = co_await importIntoVault(vault, workers, file);
        };
        QCoro::Task<> running = importing();
        QTRY_COMPARE(workers.heldCount(), 1);
        // The total is still the one item stored beforehand, so nothing was written while the keys
        // were pending.
        QCOMPARE(env.loaded().totalCount, 1);
        workers.runHeld();
        awaitTask(std::move(running));

        QVERIFY(counts);
        // "one", "two" and "three" are saved. "held" is already in the vault and the second "one"
        // repeats the file.
        QCOMPARE(counts->imported, 3);
        QCOMPARE(counts->duplicates, 2);
        QStringList names;
        for (const VaultItem &item : env.loaded().items)
            names << item.name;
        QCOMPARE(names, QStringList({"three", "two", "one", "held"}));
        QCOMPARE(workers.heldCount(), 1); // letting go of the keys
        workers.runAll();
    }

    // "Alpha" is decrypted already, but "Beta" is merely listed, and its key needs the username
    // and URI that decrypting brings. Of the four rows, "Alpha", "Beta" and the second "Gamma" are
    // duplicates, leaving one to create.
    void serverImportDecryptsTheRestFirst()
    {
        const VaultItem decrypted = importTestLogin("a", "Alpha", "u", "https://x.example");
        const VaultItem pending = importTestLogin("b", "Beta", "u", "https://x.example");
        ServerImportEnv env({decrypted}, {pending});
        VaultStore &vault = env.container->read(vaultStoreProvider);
        QVERIFY(vault.serverActions());
        QVERIFY(vault.isLoaded());
        const CsvVaultImportCounts counts = awaitTask(
            importIntoVault(vault, env.workers(), newLogins({"Alpha", "Beta", "Gamma", "Gamma"})));
        QCOMPARE(counts.imported, 1);
        QCOMPARE(counts.duplicates, 3);
        // One call, for "Beta": the item that was already decrypted is not asked for again.
        QCOMPARE(env.repo->decryptCalls, 1);
        QCOMPARE(env.repo->created.size(), 1);
        QCOMPARE(env.repo->created.first().name, QStringLiteral("Gamma"));
    }

    // The repository's error must come out of the awaited import with its code intact, not as a
    // count of zero imported items.
    void aFailedSaveStopsTheImport()
    {
        ServerImportEnv env({}, {});
        env.repo->failWith = QStringLiteral("HTTP 500");
        VaultStore &vault = env.container->read(vaultStoreProvider);
        try {
            awaitTask(importIntoVault(vault, env.workers(), newLogins({"one", "two"})));
            QFAIL("the import succeeded");
        } catch (const CodedException &error) {
            QCOMPARE(error.code(), QStringLiteral("HTTP 500"));
        }
        QVERIFY(env.repo->created.isEmpty());
    }

    // A server vault that is not loaded cannot tell which items it holds, so the import has to
    // throw before it creates anything. For the local vault just the two flags are checked, and no
    // import is run.
    void notLoadedVaults()
    {
        ServerImportEnv server({}, {}, false);
        VaultStore &serverVault = server.container->read(vaultStoreProvider);
        QVERIFY(!serverVault.isLoaded());
        QVERIFY_THROWS_EXCEPTION(StateError,
                                 awaitTask(importIntoVault(serverVault, server.workers(), newLogins({"x"}))));
        QVERIFY(server.repo->created.isEmpty());

        // With false no vault is created in this environment, which leaves the store in its not
        // loaded state.
        LocalImportEnv local(false);
        VaultStore &localVault = local.container->read(vaultStoreProvider);
        QVERIFY(!localVault.serverActions());
        QVERIFY(!localVault.isLoaded());
    }
};

// The class uses Q_OBJECT inside a source file, so its generated moc code has to be included below
// for the test to link.
OLVARIN_TEST_GUILESS(TestCsvVaultImport)
#include "tst_csv_vault_import.moc"
