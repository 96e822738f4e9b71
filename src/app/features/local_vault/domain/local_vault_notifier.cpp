/*
 * Moves the local vault between locked, loading, loaded and error, and reads its items page by
 * page. unlock() publishes the first page; loadMore() reads the next one, merges it on a worker
 * and publishes the result; ensureAllLoaded() repeats that. After a wait, these coroutines check
 * that the notifier still exists and that the session they began in goes on, as lock() and
 * unlock() change m_generation. While a page is merged, writes to its items are collected in
 * m_pageEdits and folded in before the page is listed.
 */
#include "features/local_vault/domain/local_vault_notifier.h"

#include "core/services/secret_clipboard.h"
#include "core/storage/secure_file_deleter.h"
#include "core/storage/secure_storage_service.h"
#include "features/local_vault/data/local_crypto.h"
#include "features/local_vault/data/local_vault_db.h"
#include "features/local_vault/domain/local_auth_notifier.h"
#include "features/local_vault/domain/local_items_by_id.h"
#include "features/local_vault/domain/local_page_merge.h"
#include "foundation/worker/worker_runner.h"

#include <QPointer>

#include <algorithm>
#include <optional>

namespace {

// Not awaited by lock(): a QCoro task starts at once and runs on after its Task object is dropped.
QCoro::Task<> cleanTempDirInBackground()
{
    co_await SecureFileDeleter::cleanTempDir();
}

} // namespace

LocalCrypto &LocalVaultNotifier::vaultCrypto()
{
    return ref().read(localCryptoProvider);
}

LocalVaultDb &LocalVaultNotifier::vaultDb()
{
    return ref().read(localVaultDbProvider);
}

std::optional<LocalVaultLoaded> LocalVaultNotifier::loadedState() const
{
    if (const auto *loaded = std::get_if<LocalVaultLoaded>(&state()))
        return *loaded;
    return std::nullopt;
}

bool LocalVaultNotifier::stillLoaded(quint64 generation) const
{
    // The number alone is not enough: during an unlock it is already the new one while the state
    // is still loading.
    return generation == m_generation && std::holds_alternative<LocalVaultLoaded>(state());
}

bool LocalVaultNotifier::publishWrite(quint64 session, LocalVaultLoaded next)
{
    if (!stillLoaded(session))
        return false;
    setState(std::move(next));
    return true;
}

QCoro::Task<> LocalVaultNotifier::unlock()
{
    QPointer<LocalVaultNotifier> self(this);
    // With two unlocks under way the first holds 1 and the second 2, so the first returns without
    // publishing, whether it read or failed.
    const quint64 generation = ++m_generation;
    endPageMerge();
    setState(LocalVaultLoading{});
    LocalCrypto &crypto = vaultCrypto();
    LocalVaultDb &db = vaultDb();
    LocalVaultLoaded loaded;
    try {
        const LocalVaultSnapshot snapshot = co_await db.readUnlockSnapshot(crypto, kPageSize);
        loaded.folders = snapshot.folders;
        loaded.totalCount = snapshot.totalCount;
        // Set through copyWith, not by assignment, so that the texts are stored together with the
        // list they belong to.
        loaded = loaded.copyWith({.items = snapshot.firstPage.items, .searchTexts = snapshot.firstPage.searchTexts});
        loaded.rowOffset = snapshot.firstPage.rowsRead;
        // A full page with rows behind it: 200 read of 450 gives true, 200 of 200 false.
        loaded.hasMore = loaded.rowOffset == kPageSize && loaded.rowOffset < loaded.totalCount;
    } catch (...) {
        if (self && generation == m_generation)
            setState(LocalVaultError{});
        co_return;
    }
    if (!self || generation != m_generation)
        co_return;
    setState(loaded);
}

QCoro::Task<> LocalVaultNotifier::loadMore(int rows)
{
    const auto current = loadedState();
    // One load at a time: the merge's ids and edits are members with room for a single page.
    if (!current || !current->hasMore || current->isLoadingMore)
        co_return;
    QPointer<LocalVaultNotifier> self(this);
    const quint64 generation = m_generation;
    setState(current->copyWith({.isLoadingMore = true}));
    LocalItemPage page;
    try {
        page = co_await vaultDb().readItemsPage(vaultCrypto(), rows, current->rowOffset);
    } catch (...) {
        // Changes the state as it is now, since writes may have published after `current` was
        // taken.
        if (self && stillLoaded(generation))
            setState(loadedState()->copyWith({.isLoadingMore = false}));
        co_return;
    }
    if (!self || !stillLoaded(generation))
        co_return;
    // Joining the last pages of a large vault to what is loaded copies tens of thousands of items:
    // that runs on a worker, and the UI thread only swaps the result in. A write that lands
    // meanwhile changes the list the merge started from, so the merge starts again from the new
    // one; a write to an item of the page is recorded and applied by the merge.
    m_pageInMergeIds.clear();
    m_pageInMergeIds.reserve(page.items.size());
    for (const VaultItem &item : std::as_const(page.items))
        m_pageInMergeIds.append(item.id);
    m_pageEdits.clear();
    const auto sharedPage = std::make_shared<const LocalItemPage>(std::move(page));
    WorkerRunner &workers = ref().read(workerRunnerProvider);
    // Attempts 0 to 2 run on a worker; attempt 3 merges right here without a wait, so nothing can
    // change under it.
    for (int attempt = 0;; ++attempt) {
        const LocalVaultLoaded now = *loadedState();
        const QStringList *readyTexts = now.readySearchTexts();
        const QList<VaultItemShell> *readyShells = now.readyShells();
        LocalMergedPage merged;
        std::optional<VaultItemMap> itemsById;
        if (attempt < kMergeAttempts) {
            // A count, as a second write to one item replaces its entry and leaves the size of
            // m_pageEdits as it was.
            const quint64 editCount = m_pageEditCount;
            // The job owns copies of its input and touches no member, so it can outlast the
            // notifier or the session.
            auto job = [items = now.items, texts = readyTexts ? std::optional(*readyTexts) : std::nullopt,
                        shells = readyShells ? std::optional(*readyShells) : std::nullopt, sharedPage,
                        edits = m_pageEdits, before = readyItemsById(now)] {
                LocalMergedPage page = mergeLocalPage(items, texts ? &*texts : nullptr, shells ? &*shells : nullptr,
                                                      *sharedPage, edits);
                VaultItemMap byId = itemsByIdAfter(before, items, page.items);
                return std::pair(std::move(page), std::move(byId));
            };
            QCoro::Task<std::pair<LocalMergedPage, VaultItemMap>> merging = workers.run(std::move(job));
            bool failed = false;
            try {
                std::pair<LocalMergedPage, VaultItemMap> made = co_await merging;
                merged = std::move(made.first);
                itemsById = std::move(made.second);
            } catch (...) {
                failed = true;
            }
            // Returns without endPageMerge(): the lock or unlock that ended the session has
            // cleared those fields, and a new session may be using them.
            if (!self || !stillLoaded(generation))
                co_return;
            if (failed) {
                endPageMerge();
                setState(loadedState()->copyWith({.isLoadingMore = false}));
                co_return;
            }
            const LocalVaultLoaded after = *loadedState();
            // Shared storage shows in one step that the list is the same; `now` keeps that storage
            // alive, so no other list can take its place.
            const bool unchanged = after.items.isSharedWith(now.items)
                                   && (after.readySearchTexts() != nullptr) == (readyTexts != nullptr)
                                   && m_pageEditCount == editCount;
            if (!unchanged)
                continue;
        } else {
            merged = mergeLocalPage(now.items, readyTexts, readyShells, *sharedPage, m_pageEdits);
        }
        endPageMerge();
        // The items are those merged, but the rest of the state (folders, saving) may have
        // changed during the merge.
        const LocalVaultLoaded latest = *loadedState();
        // Rows written meanwhile moved the page boundary with them (see the store's writes).
        const int rowOffset = latest.rowOffset + sharedPage->rowsRead;
        // Reading 200 rows at offset 200 of 450 gives offset 400 and hasMore; the next page reads
        // 50 of 200 and ends it.
        setState(latest.copyWith(
            {.items = merged.items,
             .hasMore = sharedPage->rowsRead == rows && rowOffset < latest.totalCount,
             .isLoadingMore = false,
             .rowOffset = rowOffset,
             .searchTexts = merged.withTexts ? std::optional(std::move(merged.searchTexts)) : std::nullopt,
             .shells = std::move(merged.shells),
             .itemsById = std::move(itemsById)}));
        co_return;
    }
}

void LocalVaultNotifier::endPageMerge()
{
    m_pageInMergeIds.clear();
    m_pageEdits.clear();
}

bool LocalVaultNotifier::editPageInMerge(const QString &id, const std::optional<VaultItem> &item)
{
    if (!m_pageInMergeIds.contains(id))
        return false;
    m_pageEdits.insert(id, item);
    ++m_pageEditCount;
    return true;
}

QCoro::Task<> LocalVaultNotifier::ensureAllLoaded()
{
    QPointer<LocalVaultNotifier> self(this);
    for (;;) {
        const auto before = loadedState();
        if (!before || !before->hasMore)
            co_return;
        // From 200 items the reads are 200, 400, 800 and so on while every row opens.
        co_await loadMore(std::max(kPageSize, int(before->items.size())));
        if (!self)
            co_return;
        const auto after = loadedState();
        // The offset stands still when the read failed or another load was running; going on could
        // loop without end, so hasMore can still be true on return.
        if (!after || after->rowOffset == before->rowOffset)
            co_return;
    }
}

void LocalVaultNotifier::lock()
{
    // Ends the session for reads and merges still waiting: they see another number and publish
    // nothing.
    ++m_generation;
    endPageMerge();
    vaultCrypto().clearKeys();
    cleanTempDirInBackground();
    ref().read(secretClipboardProvider).clearCopied();
    setState(LocalVaultLocked{});
    ref().read(localAuthNotifierProvider.notifier).resetError();
}

QCoro::Task<> LocalVaultNotifier::copyToClipboard(QString text)
{
    ref().read(secretClipboardProvider).copy(text);
    co_return;
}
