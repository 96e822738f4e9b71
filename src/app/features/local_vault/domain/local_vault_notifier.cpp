#include "features/local_vault/domain/local_vault_notifier.h"

#include "core/crypto/crypto_primitives.h"
#include "core/error_reporter.h"
#include "core/errors.h"
#include "core/services/secret_clipboard.h"
#include "core/storage/secure_file_deleter.h"
#include "core/storage/secure_storage_service.h"
#include "features/local_vault/data/local_crypto.h"
#include "features/local_vault/data/local_vault_db.h"
#include "features/local_vault/domain/local_auth_notifier.h"
#include "features/local_vault/domain/local_items_by_id.h"
#include "features/local_vault/domain/local_page_merge.h"
#include "features/vault/domain/vault_search.h"
#include "foundation/coro/next_emission.h"
#include "foundation/worker/worker_runner.h"

#include <QPointer>

#include <algorithm>
#include <exception>
#include <optional>
#include <tuple>

namespace {

QCoro::Task<> cleanTempDirInBackground()
{
    co_await SecureFileDeleter::cleanTempDir();
}

// The items by id once the list went from `from` to `to`, for the screens: brought up to date from
// the map published with `from`, or made anew. Made on a worker with the list, so that no screen
// hashes a large vault's items on the UI thread.
VaultItemMap itemsByIdAfter(const std::optional<VaultItemMap> &before, const QList<VaultItem> &from,
                            const QList<VaultItem> &to)
{
    return before ? standaloneItemsById(*before, from, to) : standaloneItemsById({}, {}, to);
}

std::optional<VaultItemMap> readyItemsById(const LocalVaultLoaded &state)
{
    const VaultItemMap *ready = state.readyItemsById();
    return ready ? std::optional(*ready) : std::nullopt;
}

} // namespace

template<typename... Held>
void LocalVaultNotifier::dropReplaced(LocalVaultLoaded replaced, Held... held)
{
    if (replaced.items.size() >= kListOnWorkerFrom)
        ref().read(workerRunnerProvider).release(std::move(replaced), std::move(held)...);
}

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
    return generation == m_generation && std::holds_alternative<LocalVaultLoaded>(state());
}

QString LocalVaultNotifier::newId()
{
    return QString::fromLatin1(randomBytes(16).toHex());
}

QCoro::Task<> LocalVaultNotifier::unlock()
{
    QPointer<LocalVaultNotifier> self(this);
    const quint64 generation = ++m_generation;
    m_bulkWritten.clear();
    m_bulkWrittenTexts.clear();
    endPageMerge();
    setState(LocalVaultLoading{});
    LocalCrypto &crypto = vaultCrypto();
    LocalVaultDb &db = vaultDb();
    LocalVaultLoaded loaded;
    try {
        const LocalVaultSnapshot snapshot = co_await db.readUnlockSnapshot(crypto, kPageSize);
        loaded.folders = snapshot.folders;
        loaded.totalCount = snapshot.totalCount;
        loaded = loaded.copyWith({.items = snapshot.firstPage.items, .searchTexts = snapshot.firstPage.searchTexts});
        loaded.rowOffset = snapshot.firstPage.rowsRead;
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
    if (!current || !current->hasMore || current->isLoadingMore)
        co_return;
    QPointer<LocalVaultNotifier> self(this);
    const quint64 generation = m_generation;
    setState(current->copyWith({.isLoadingMore = true}));
    LocalItemPage page;
    try {
        page = co_await vaultDb().readItemsPage(vaultCrypto(), rows, current->rowOffset);
    } catch (...) {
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
    for (int attempt = 0;; ++attempt) {
        const LocalVaultLoaded now = *loadedState();
        const QStringList *readyTexts = now.readySearchTexts();
        const QList<VaultItemShell> *readyShells = now.readyShells();
        LocalMergedPage merged;
        std::optional<VaultItemMap> itemsById;
        if (attempt < kMergeAttempts) {
            const quint64 editCount = m_pageEditCount;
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
            if (!self || !stillLoaded(generation))
                co_return;
            if (failed) {
                endPageMerge();
                setState(loadedState()->copyWith({.isLoadingMore = false}));
                co_return;
            }
            const LocalVaultLoaded after = *loadedState();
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
        // Rows written meanwhile moved the page boundary with them (see saveItem, deleteItem).
        const int rowOffset = latest.rowOffset + sharedPage->rowsRead;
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
        co_await loadMore(std::max(kPageSize, int(before->items.size())));
        if (!self)
            co_return;
        const auto after = loadedState();
        if (!after || after->rowOffset == before->rowOffset)
            co_return;
    }
}

QCoro::Task<> LocalVaultNotifier::saveItem(VaultItem given)
{
    // No copy of the state is kept across the write: a batch listed meanwhile would leave this
    // frame the last holder of the list it replaced.
    if (!loadedState())
        throw CodedException(QStringLiteral("vault_not_loaded"));
    const bool isNew = given.id.isEmpty();
    VaultItem item = given;
    item.id = isNew ? newId() : given.id;
    item.organizationId.reset();
    item.collectionIds.clear();
    item.attachments.clear();
    item.deletedDate.reset();
    item.revisionDate = QDateTime::currentDateTime();
    // The file places the row in front of every other even when this time is behind theirs.
    const QDateTime writtenAt = ref().read(clockProvider).now();

    QPointer<LocalVaultNotifier> self(this);
    const quint64 generation = m_generation;
    if (isNew && m_bulkDepth > 0) {
        co_await vaultDb().upsertItem(item, vaultCrypto(), writtenAt);
        if (!self || !stillLoaded(generation))
            co_return;
        m_bulkWritten.push_back(item);
        m_bulkWrittenTexts.append(VaultSearch::searchTextOf(item, VaultSearchRules::localVault()));
        // Also when the bulk write ended while this item was being written.
        if (bulkWrittenDue())
            launchReported(publishBulkWritten(), QStringLiteral("bulk write"));
        co_return;
    }
    setState(loadedState()->copyWith({.isSaving = true}));
    try {
        co_await vaultDb().upsertItem(item, vaultCrypto(), writtenAt);
    } catch (...) {
        if (self && stillLoaded(generation))
            setState(loadedState()->copyWith({.isSaving = false}));
        throw;
    }
    if (!self || !stillLoaded(generation))
        co_return;
    LocalVaultLoaded now = *loadedState();
    QList<VaultItem> items;
    // The other items' texts are kept as they are.
    const QStringList *readyTexts = now.readySearchTexts();
    QStringList texts;
    int totalCount = now.totalCount;
    int rowOffset = now.rowOffset;
    if (isNew) {
        // One pass over the loaded items: a bulk import saves thousands of items one by one,
        // and a copy that then grows at the front would move every item a second time.
        items.reserve(now.items.size() + 1);
        items.append(item);
        items.append(now.items);
        if (readyTexts) {
            texts.reserve(readyTexts->size() + 1);
            texts.append(VaultSearch::searchTextOf(item, VaultSearchRules::localVault()));
            texts.append(*readyTexts);
        }
        ++totalCount;
        ++rowOffset;
    } else {
        items = now.items;
        if (readyTexts)
            texts = *readyTexts;
        const auto existing = std::find_if(items.cbegin(), items.cend(),
                                           [&](const VaultItem &i) { return i.id == item.id; });
        if (existing != items.cend()) {
            const qsizetype at = existing - items.cbegin();
            items[at] = item;
            if (readyTexts)
                texts[at] = VaultSearch::searchTextOf(item, VaultSearchRules::localVault());
        } else if (!editPageInMerge(item.id, item)) {
            // An unread row moved to the front, in front of the page boundary: no page reads it
            // again, so it is listed here where the file now has it.
            items.prepend(item);
            if (readyTexts)
                texts.prepend(VaultSearch::searchTextOf(item, VaultSearchRules::localVault()));
            ++rowOffset;
        }
    }
    setState(now.copyWith({.items = items,
                           .totalCount = totalCount,
                           .isSaving = false,
                           .rowOffset = rowOffset,
                           .searchTexts = readyTexts ? std::optional(texts) : std::nullopt}));
    dropReplaced(std::move(now));
    Q_EMIT itemSaved(item.id);
}

QCoro::Task<QList<VaultItem>> LocalVaultNotifier::saveNewItems(QList<VaultItem> items)
{
    if (!loadedState())
        throw CodedException(QStringLiteral("vault_not_loaded"));
    // Ends the bulk write this call began, whichever way it ends.
    std::optional<BulkWriteScope> bulk;
    if (m_bulkDepth == 0)
        bulk.emplace(*this);
    const QDateTime revisionDate = QDateTime::currentDateTime();
    for (VaultItem &item : items) {
        item.id = newId();
        item.organizationId.reset();
        item.collectionIds.clear();
        item.attachments.clear();
        item.deletedDate.reset();
        item.revisionDate = revisionDate;
    }
    const QDateTime writtenAt = ref().read(clockProvider).now();
    QPointer<LocalVaultNotifier> self(this);
    const quint64 generation = m_generation;
    QStringList texts = co_await vaultDb().insertItems(items, vaultCrypto(), writtenAt);
    if (!self || !stillLoaded(generation))
        co_return items;
    for (qsizetype i = 0; i < items.size(); ++i) {
        m_bulkWritten.push_back(items.at(i));
        m_bulkWrittenTexts.append(std::move(texts[i]));
    }
    if (bulkWrittenDue())
        launchReported(publishBulkWritten(), QStringLiteral("bulk write"));
    if (bulk)
        co_await bulk->end();
    co_return items;
}

void LocalVaultNotifier::beginBulkWrite()
{
    ++m_bulkDepth;
}

QCoro::Task<> LocalVaultNotifier::endBulkWrite()
{
    if (m_bulkDepth > 0 && --m_bulkDepth == 0)
        co_await listRestOfBulkWrite();
}

QCoro::Task<> LocalVaultNotifier::listRestOfBulkWrite()
{
    QPointer<LocalVaultNotifier> self(this);
    const quint64 generation = m_generation;
    // A listing that runs lists what is written while it runs, but only from its next round on.
    while (self && m_listingWrittenIn == generation)
        co_await NextEmission(this, &LocalVaultNotifier::bulkListingEnded);
    if (self)
        co_await publishBulkWritten();
}

bool LocalVaultNotifier::bulkWrittenDue() const
{
    const qsizetype listed = std::get<LocalVaultLoaded>(state()).items.size();
    return !m_bulkWritten.empty()
           && (m_bulkDepth == 0 || qsizetype(m_bulkWritten.size()) >= std::max<qsizetype>(kBulkBatch, listed / 4));
}

QCoro::Task<> LocalVaultNotifier::publishBulkWritten()
{
    const quint64 generation = m_generation;
    if (m_listingWrittenIn == generation)
        co_return;
    m_listingWrittenIn = generation;
    QPointer<LocalVaultNotifier> self(this);
    // Whatever way the rounds end, a bulk write waiting for this run to end learns it did.
    std::exception_ptr failure;
    try {
        co_await listBulkWrittenRounds(generation);
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        if (m_listingWrittenIn == generation)
            m_listingWrittenIn.reset();
        Q_EMIT bulkListingEnded(generation);
    }
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> LocalVaultNotifier::listBulkWrittenRounds(quint64 generation)
{
    QPointer<LocalVaultNotifier> self(this);
    WorkerRunner &workers = ref().read(workerRunnerProvider);
    while (stillLoaded(generation) && bulkWrittenDue()) {
        auto written = std::make_shared<const std::deque<VaultItem>>(std::exchange(m_bulkWritten, {}));
        const QStringList writtenTexts = std::exchange(m_bulkWrittenTexts, {});
        // A write that lands while the list is put together on a worker changes the list it
        // started from: it starts again from the new one, and the last attempt runs here.
        for (int attempt = 0;; ++attempt) {
            LocalVaultLoaded now = *loadedState();
            LocalWrittenList joined;
            std::optional<VaultItemMap> itemsById;
            {
                // Scoped, so that the joining holds none of the old list once it is replaced.
                const QStringList *texts = now.readySearchTexts();
                const QList<VaultItemShell> *shells = now.readyShells();
                auto join = [written, writtenTexts, items = now.items,
                             texts = texts ? std::optional(*texts) : std::nullopt,
                             shells = shells ? std::optional(*shells) : std::nullopt] {
                    return joinWrittenItems(QList<VaultItem>(written->cbegin(), written->cend()), writtenTexts, items,
                                            texts ? &*texts : nullptr, shells ? &*shells : nullptr);
                };
                if (now.items.size() + qsizetype(written->size()) >= kListOnWorkerFrom && attempt < kMergeAttempts) {
                    auto joinWithMap = [join, items = now.items, before = readyItemsById(now)] {
                        LocalWrittenList list = join();
                        VaultItemMap byId = itemsByIdAfter(before, items, list.items);
                        return std::pair(std::move(list), std::move(byId));
                    };
                    QCoro::Task<std::pair<LocalWrittenList, VaultItemMap>> joining = workers.run(
                        std::move(joinWithMap));
                    std::pair<LocalWrittenList, VaultItemMap> made = co_await joining;
                    if (!self)
                        co_return;
                    if (!stillLoaded(generation)) {
                        dropReplaced(std::move(now), std::move(made));
                        co_return;
                    }
                    if (!loadedState()->items.isSharedWith(now.items)) {
                        dropReplaced(std::move(now), std::move(made));
                        continue;
                    }
                    joined = std::move(made.first);
                    itemsById = std::move(made.second);
                } else {
                    joined = join();
                }
            }
            // Newest first, as single saves put each new item in front; the rest of the state is
            // the one found now.
            LocalVaultLoaded latest = *loadedState();
            const int added = int(written->size());
            setState(latest.copyWith({.items = std::move(joined.items),
                                      .totalCount = latest.totalCount + added,
                                      .rowOffset = latest.rowOffset + added,
                                      .searchTexts = std::move(joined.searchTexts),
                                      .shells = std::move(joined.shells),
                                      .itemsById = std::move(itemsById)}));
            dropReplaced(std::move(latest), std::move(now), std::move(written));
            break;
        }
    }
}

QCoro::Task<> LocalVaultNotifier::deleteItem(QString id)
{
    const auto current = loadedState();
    if (!current)
        co_return;
    const QString itemId = id;

    QPointer<LocalVaultNotifier> self(this);
    const quint64 generation = m_generation;
    co_await vaultDb().deleteItem(itemId);
    if (!self || !stillLoaded(generation))
        co_return;
    const LocalVaultLoaded now = *loadedState();
    const bool listed = std::any_of(now.items.cbegin(), now.items.cend(),
                                    [&](const VaultItem &i) { return i.id == itemId; });
    QList<VaultItem> items = listed ? QList<VaultItem>() : now.items;
    const QStringList *readyTexts = listed ? now.readySearchTexts() : nullptr;
    QStringList texts; // the other items' texts, kept as they are
    if (listed) {
        items.reserve(now.items.size());
        if (readyTexts)
            texts.reserve(readyTexts->size());
        for (qsizetype i = 0; i < now.items.size(); ++i) {
            if (now.items.at(i).id == itemId)
                continue;
            items.append(now.items.at(i));
            if (readyTexts)
                texts.append(readyTexts->at(i));
        }
    }
    // An item of the page being merged counts as listed: the merge leaves it out.
    const qsizetype removed = listed ? now.items.size() - items.size() : int(editPageInMerge(itemId, std::nullopt));
    LocalVaultLoaded::Changes changes{.items = items, .searchTexts = readyTexts ? std::optional(texts) : std::nullopt};
    if (removed > 0) {
        changes.totalCount = now.totalCount - 1;
        changes.rowOffset = std::max(0, now.rowOffset - 1);
    }
    setState(now.copyWith(changes));
}

QCoro::Task<> LocalVaultNotifier::createFolder(QString name)
{
    if (!loadedState())
        co_return;
    const VaultFolder folder{newId(), name};
    QPointer<LocalVaultNotifier> self(this);
    const quint64 generation = m_generation;
    co_await vaultDb().upsertFolder(folder, vaultCrypto());
    if (!self || !stillLoaded(generation))
        co_return;
    const LocalVaultLoaded now = *loadedState();
    setState(now.copyWith({.folders = now.folders + QList<VaultFolder>{folder}}));
}

void LocalVaultNotifier::lock()
{
    ++m_generation;
    m_bulkWritten.clear();
    m_bulkWrittenTexts.clear();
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
