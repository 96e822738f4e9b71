/*
 * Drives the vault notifier against a fake repository, clock and clipboard, so that tests decide
 * when decryption, sync and time move on. Every test starts with a fresh container and no vault;
 * load() swaps in another one seeded with items A and B. The asynchronous tests start an
 * operation, change the selection or reset the notifier while it is held, then release it and look
 * at which state was published. The others check what a single operation does to the state, the
 * repository or the clipboard.
 */
#include "features/vault/domain/vault_statistics_provider.h"
#include "features/vault/domain/vault_notifier.h"

#include "core/errors.h"
#include "features/vault/data/vault_repository_provider.h"
#include "support/await_task.h"
#include "support/fake_clipboard.h"
#include "support/fake_clock.h"
#include "support/seeded_vault_notifier.h"
#include "support/fake_vault_repository.h"
#include "test_main/olvarin_test.h"

#include <QtTest>

#include <qcoro/qcorotimer.h>

#include <chrono>

using namespace std::chrono_literals;

namespace {

VaultItemShell shell(const QString &id)
{
    VaultItemShell s;
    s.id = id;
    s.name = id;
    return s;
}

} // namespace

class TestVaultNotifier : public QObject
{
    Q_OBJECT

    std::shared_ptr<FakeVaultRepository> repo;
    std::shared_ptr<FakeClock> clock;
    std::shared_ptr<FakeClipboard> clipboard;
    std::unique_ptr<ProviderContainer> container;

    // Looked up anew on each call because load() replaces the container; a reference kept from
    // before load() would dangle.
    VaultNotifier &notifier() { return container->read(vaultNotifierProvider.notifier); }
    // Null unless a vault is loaded. The pointer leads into the notifier's current state, so fetch
    // it again after each operation instead of keeping it.
    const VaultStateLoaded *state() { return std::get_if<VaultStateLoaded>(&notifier().state()); }

    // Loads a vault of items A and B without going through the cache service.
    void load()
    {
        auto loaded = VaultStateLoaded({shell("A"), shell("B")}, {}, {}, false, 0, nullptr);
        // The notifier publishes only through its operations; start from a loaded state.
        container.reset();
        init(loaded);
    }

    // Replaces the fakes as well as the container: settings made on `repo` before load() are lost,
    // so make them afterwards. Not being a slot, this overload isn't run by Qt Test itself.
    void init(std::optional<VaultStateLoaded> start)
    {
        repo = std::make_shared<FakeVaultRepository>();
        // Decryption waits until a test sets release[id], which lets it act while one is under
        // way.
        repo->holdDecrypt = true;
        clock = std::make_shared<FakeClock>();
        clipboard = std::make_shared<FakeClipboard>();
        container = std::make_unique<ProviderContainer>(std::vector<Override>{
            vaultRepositoryProvider.overrideWithValue(repo),
            clockProvider.overrideWithValue(clock),
            clipboardProvider.overrideWithValue(clipboard),
            seededVaultNotifier(start),
        });
    }

private Q_SLOTS:
    // Qt Test calls this before each test function.
    void init() { init(std::nullopt); }

    // With "a" copied at 0 s and "b" at 10 s, the clearing due for "a" at 30 s must leave "b"
    // alone; "b" goes at 40 s.
    void clipboardLastCopyWins()
    {
        awaitTask(notifier().copyToClipboard("a"));
        QCOMPARE(clipboard->lastContent(), Clipboard::Content::Secret);
        clock->advance(10s);
        awaitTask(notifier().copyToClipboard("b"));
        clock->advance(20s); // 30 s after "a"
        QCOMPARE(clipboard->text(), QString("b"));
        clock->advance(10s); // 30 s after "b"
        QCOMPARE(clipboard->text(), QString());
    }

    void selectingAnotherItemDropsTheFirstResult()
    {
        load();
        // Both selections are under way before either decryption may finish, so A's result arrives
        // when B is already selected.
        auto first = notifier().selectItem(QString("A"));
        auto second = notifier().selectItem(QString("B"));
        repo->release["A"] = true;
        awaitTask(std::move(first));
        QVERIFY(!state()->fullItems().contains("A"));
        repo->release["B"] = true;
        awaitTask(std::move(second));
        QVERIFY(state()->fullItems().contains("B"));
        QCOMPARE(state()->selectedItem()->id, QString("B"));
    }

    void statisticsFollowTheVaultState()
    {
        // This read uses the empty container from init(); the figure 2 below comes from the seeded
        // one. Only the reset at the end tests a change within one container.
        QVERIFY(!container->read(vaultStatisticsProvider).has_value());
        load();
        QCOMPARE(container->read(vaultStatisticsProvider)->totalActive, 2);
        notifier().reset();
        QVERIFY(!container->read(vaultStatisticsProvider).has_value());
    }

    void lockDuringSyncPublishesNothing()
    {
        repo->holdSync = true;
        // Gives the sync something to publish, so a result arriving after the reset would show as
        // a loaded vault.
        repo->result.shells = {shell("A")};
        auto running = notifier().sync();
        QVERIFY(std::holds_alternative<VaultStateLoading>(notifier().state()));
        notifier().reset();
        repo->releaseSync = true;
        awaitTask(std::move(running));
        QVERIFY(std::holds_alternative<VaultStateInitial>(notifier().state()));
    }

    void lockDuringDecryptionPublishesNothing()
    {
        load();
        auto selecting = notifier().selectItem(QString("A"));
        // Resets while A's decryption is held; releasing it afterwards must not bring the loaded
        // state back.
        notifier().reset();
        repo->release["A"] = true;
        awaitTask(std::move(selecting));
        QVERIFY(std::holds_alternative<VaultStateInitial>(notifier().state()));
    }

    void writesNeedALoadedVault()
    {
        // Stays false if nothing is thrown or the code differs, so a silent success fails the test
        // too.
        bool failed = false;
        try {
            awaitTask(notifier().saveCipher(VaultItem{}));
        } catch (const CodedException &e) {
            failed = e.code() == "vault_not_loaded";
        }
        QVERIFY(failed);
        // The refusal has to come before the repository is asked to save.
        QVERIFY(repo->saved.isEmpty());
    }

    void bulkSoftDeleteUsesTheSelectionAndClearsIt()
    {
        load();
        notifier().toggleBulkSelection("A");
        notifier().toggleBulkSelection("B");
        // Toggling A a second time takes it out again: the selection goes A, then A and B, then B
        // alone.
        notifier().toggleBulkSelection("A");
        awaitTask(notifier().bulkSoftDelete());
        QCOMPARE(repo->bulkSoftDeleted, QStringList{"B"});
        QVERIFY(state()->bulkSelectedIds().isEmpty());
        QCOMPARE(state()->trashedShells().size(), 1);
    }

    void showTrashClearsFiltersButNotBulkSelection()
    {
        load();
        notifier().setSearchQuery("x");
        notifier().setFolderFilter(QString("f"));
        notifier().setTagFilter({"t"});
        // Selected while the filters are set, to show that clearing those doesn't take the
        // selection with them.
        notifier().toggleBulkSelection("A");
        notifier().setShowTrash(true);
        QVERIFY(state()->searchQuery().isEmpty());
        QVERIFY(!state()->selectedFolderId());
        QVERIFY(state()->selectedTags().isEmpty());
        QCOMPARE(state()->bulkSelectedIds(), QStringList{"A"});
    }
};

OLVARIN_TEST_GUILESS(TestVaultNotifier)
#include "tst_vault_notifier.moc"
