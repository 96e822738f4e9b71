#include "features/local_vault/domain/local_vault_store.h"

#include "core/crypto/crypto_primitives.h"
#include "core/error_reporter.h"
#include "core/errors.h"
#include "features/local_vault/data/local_crypto.h"
#include "features/local_vault/data/local_vault_db.h"
#include "features/local_vault/domain/local_items_by_id.h"
#include "features/local_vault/domain/local_page_merge.h"
#include "features/local_vault/domain/local_vault_notifier.h"
#include "features/vault/domain/vault_search.h"
#include "foundation/coro/next_emission.h"
#include "foundation/state/provider_container.h"
#include "foundation/worker/worker_runner.h"
#include "platform/clock/clock.h"

#include <algorithm>
#include <exception>

// The writes touch nothing of the store after their waits unless it is still there: the
// container may end meanwhile, and the store with it. What they publish goes to the notifier's
// state of the session they began in, and to no later one.

namespace {

CodedException notLoaded()
{
    return CodedException(QStringLiteral("vault_not_loaded"));
}

QString newLocalId()
{
    return QString::fromLatin1(randomBytes(16).toHex());
}

// What the database keeps of an item: the local vault has no organisations, collections,
// attachments or trash.
void keepLocalFields(VaultItem &item, const QDateTime &revisionDate)
{
    item.organizationId.reset();
    item.collectionIds.clear();
    item.attachments.clear();
    item.deletedDate.reset();
    item.revisionDate = revisionDate;
}

} // namespace

// Holds a bulk write of the store for its lifetime (a coroutine frame that is destroyed early
// ends it too).
class LocalVaultStore::LocalBulkScope : public VaultStore::BulkScope
{
public:
    explicit LocalBulkScope(LocalVaultStore &store) : m_store(&store) { store.beginBulkWrite(); }
    ~LocalBulkScope() override
    {
        if (m_store)
            launchReported(m_store->endBulkWrite(), QStringLiteral("bulk write"));
    }
    LocalBulkScope(const LocalBulkScope &) = delete;
    LocalBulkScope &operator=(const LocalBulkScope &) = delete;

    // Ends the bulk write and waits until its items are listed; the scope then holds nothing.
    QCoro::Task<> end() override
    {
        const QPointer<LocalVaultStore> store = std::exchange(m_store, nullptr);
        if (store)
            co_await store->endBulkWrite();
    }

private:
    QPointer<LocalVaultStore> m_store;
};

template<typename... Held>
void LocalVaultStore::dropReplaced(LocalVaultLoaded replaced, Held... held)
{
    if (m_container && replaced.items.size() >= kListOnWorkerFrom)
        m_container->read(workerRunnerProvider).release(std::move(replaced), std::move(held)...);
}

QCoro::Task<VaultItem> LocalVaultStore::create(VaultItem item)
{
    QCoro::Task<VaultItem> saving = saveItem(std::move(item));
    co_return co_await saving;
}

QCoro::Task<> LocalVaultStore::save(VaultItem item)
{
    QCoro::Task<VaultItem> saving = saveItem(std::move(item));
    co_await saving;
}

QCoro::Task<VaultItem> LocalVaultStore::saveItem(VaultItem given)
{
    LocalVaultNotifier &vaultNow = notifier();
    // No copy of the state is kept across the write: a batch listed meanwhile would leave this
    // frame the last holder of the list it replaced.
    if (!vaultNow.loadedState())
        throw notLoaded();
    const bool isNew = given.id.isEmpty();
    VaultItem item = std::move(given);
    if (isNew)
        item.id = newLocalId();
    // The file places the row in front of every other even when this time is behind theirs.
    const QDateTime writtenAt = m_container->read(clockProvider).now();
    keepLocalFields(item, writtenAt.toLocalTime());
    LocalVaultDb &db = m_container->read(localVaultDbProvider);
    LocalCrypto &crypto = m_container->read(localCryptoProvider);

    const QPointer<LocalVaultStore> self(this);
    const QPointer<LocalVaultNotifier> vault(&vaultNow);
    const quint64 session = vaultNow.writeSession();
    if (isNew && m_bulkDepth > 0) {
        co_await db.upsertItem(item, crypto, writtenAt);
        if (!self || !vault || !vault->stillLoaded(session))
            co_return item;
        m_bulkWritten.push_back(item);
        m_bulkWrittenTexts.append(VaultSearch::searchTextOf(item, VaultSearchRules::localVault()));
        // Also when the bulk write ended while this item was being written.
        if (bulkWrittenDue(vault->loadedState()->items.size()))
            launchReported(publishBulkWritten(), QStringLiteral("bulk write"));
        co_return item;
    }
    vaultNow.publishWrite(session, vaultNow.loadedState()->copyWith({.isSaving = true}));
    try {
        co_await db.upsertItem(item, crypto, writtenAt);
    } catch (...) {
        if (vault && vault->stillLoaded(session))
            vault->publishWrite(session, vault->loadedState()->copyWith({.isSaving = false}));
        throw;
    }
    if (!vault || !vault->stillLoaded(session))
        co_return item;
    LocalVaultLoaded now = *vault->loadedState();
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
        } else if (!vault->editPageInMerge(item.id, item)) {
            // An unread row moved to the front, in front of the page boundary: no page reads it
            // again, so it is listed here where the file now has it.
            items.prepend(item);
            if (readyTexts)
                texts.prepend(VaultSearch::searchTextOf(item, VaultSearchRules::localVault()));
            ++rowOffset;
        }
    }
    vault->publishWrite(session, now.copyWith({.items = items,
                                               .totalCount = totalCount,
                                               .isSaving = false,
                                               .rowOffset = rowOffset,
                                               .searchTexts = readyTexts ? std::optional(texts) : std::nullopt}));
    if (!self)
        co_return item;
    dropReplaced(std::move(now));
    Q_EMIT itemSaved(item.id);
    co_return item;
}

QCoro::Task<QList<VaultItem>> LocalVaultStore::createAll(QList<VaultItem> items)
{
    LocalVaultNotifier &vaultNow = notifier();
    if (!vaultNow.loadedState())
        throw notLoaded();
    // Ends the bulk write this call began, whichever way it ends.
    std::unique_ptr<BulkScope> bulk;
    if (m_bulkDepth == 0)
        bulk = bulkWrites();
    const QDateTime writtenAt = m_container->read(clockProvider).now();
    const QDateTime revisionDate = writtenAt.toLocalTime();
    for (VaultItem &item : items) {
        item.id = newLocalId();
        keepLocalFields(item, revisionDate);
    }
    const QPointer<LocalVaultStore> self(this);
    const QPointer<LocalVaultNotifier> vault(&vaultNow);
    const quint64 session = vaultNow.writeSession();
    QStringList texts = co_await m_container->read(localVaultDbProvider)
                            .insertItems(items, m_container->read(localCryptoProvider), writtenAt);
    if (!self || !vault || !vault->stillLoaded(session))
        co_return items;
    for (qsizetype i = 0; i < items.size(); ++i) {
        m_bulkWritten.push_back(items.at(i));
        m_bulkWrittenTexts.append(std::move(texts[i]));
    }
    if (bulkWrittenDue(vault->loadedState()->items.size()))
        launchReported(publishBulkWritten(), QStringLiteral("bulk write"));
    if (bulk)
        co_await bulk->end();
    co_return items;
}

std::unique_ptr<VaultStore::BulkScope> LocalVaultStore::bulkWrites()
{
    return std::make_unique<LocalBulkScope>(*this);
}

void LocalVaultStore::beginBulkWrite()
{
    ++m_bulkDepth;
}

QCoro::Task<> LocalVaultStore::endBulkWrite()
{
    if (m_bulkDepth > 0 && --m_bulkDepth == 0)
        co_await listRestOfBulkWrite();
}

QCoro::Task<> LocalVaultStore::listRestOfBulkWrite()
{
    if (!m_container)
        co_return;
    const QPointer<LocalVaultStore> self(this);
    const QPointer<LocalVaultNotifier> vault(&notifier());
    const quint64 session = vault->writeSession();
    // A listing that runs lists what is written while it runs, but only from its next round on.
    while (self && m_listingWrittenIn == session)
        co_await NextEmission(this, &LocalVaultStore::bulkListingEnded);
    if (self && vault)
        co_await publishBulkWritten();
}

bool LocalVaultStore::bulkWrittenDue(qsizetype listed) const
{
    return !m_bulkWritten.empty()
           && (m_bulkDepth == 0 || qsizetype(m_bulkWritten.size()) >= std::max<qsizetype>(kBulkBatch, listed / 4));
}

void LocalVaultStore::dropBulkWritten()
{
    m_bulkWritten.clear();
    m_bulkWrittenTexts.clear();
}

QCoro::Task<> LocalVaultStore::publishBulkWritten()
{
    if (!m_container)
        co_return;
    const quint64 session = notifier().writeSession();
    if (m_listingWrittenIn == session)
        co_return;
    m_listingWrittenIn = session;
    const QPointer<LocalVaultStore> self(this);
    // Whatever way the rounds end, a bulk write waiting for this run to end learns it did.
    std::exception_ptr failure;
    try {
        co_await listBulkWrittenRounds(session);
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        if (m_listingWrittenIn == session)
            m_listingWrittenIn.reset();
        Q_EMIT bulkListingEnded(session);
    }
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> LocalVaultStore::listBulkWrittenRounds(quint64 session)
{
    const QPointer<LocalVaultStore> self(this);
    const QPointer<LocalVaultNotifier> vault(&notifier());
    WorkerRunner &workers = m_container->read(workerRunnerProvider);
    while (vault && vault->stillLoaded(session) && bulkWrittenDue(vault->loadedState()->items.size())) {
        auto written = std::make_shared<const std::deque<VaultItem>>(std::exchange(m_bulkWritten, {}));
        const QStringList writtenTexts = std::exchange(m_bulkWrittenTexts, {});
        // A write that lands while the list is put together on a worker changes the list it
        // started from: it starts again from the new one, and the last attempt runs here.
        for (int attempt = 0;; ++attempt) {
            LocalVaultLoaded now = *vault->loadedState();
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
                if (now.items.size() + qsizetype(written->size()) >= kListOnWorkerFrom
                    && attempt < LocalVaultNotifier::kMergeAttempts) {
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
                    if (!vault || !vault->stillLoaded(session)) {
                        dropReplaced(std::move(now), std::move(made));
                        co_return;
                    }
                    if (!vault->loadedState()->items.isSharedWith(now.items)) {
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
            LocalVaultLoaded latest = *vault->loadedState();
            const int added = int(written->size());
            vault->publishWrite(session, latest.copyWith({.items = std::move(joined.items),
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

QCoro::Task<> LocalVaultStore::moveToTrash(QString id)
{
    QCoro::Task<> deleting = deleteForever(std::move(id));
    co_await deleting;
}

QCoro::Task<> LocalVaultStore::deleteForever(QString id)
{
    if (!m_container || !isLoaded())
        co_return;
    LocalVaultNotifier &vaultNow = notifier();
    const QPointer<LocalVaultNotifier> vault(&vaultNow);
    const quint64 session = vaultNow.writeSession();
    co_await m_container->read(localVaultDbProvider).deleteItem(id);
    if (!vault || !vault->stillLoaded(session))
        co_return;
    const LocalVaultLoaded now = *vault->loadedState();
    const bool listed = std::any_of(now.items.cbegin(), now.items.cend(),
                                    [&](const VaultItem &i) { return i.id == id; });
    QList<VaultItem> items = listed ? QList<VaultItem>() : now.items;
    const QStringList *readyTexts = listed ? now.readySearchTexts() : nullptr;
    QStringList texts; // the other items' texts, kept as they are
    if (listed) {
        items.reserve(now.items.size());
        if (readyTexts)
            texts.reserve(readyTexts->size());
        for (qsizetype i = 0; i < now.items.size(); ++i) {
            if (now.items.at(i).id == id)
                continue;
            items.append(now.items.at(i));
            if (readyTexts)
                texts.append(readyTexts->at(i));
        }
    }
    // An item of the page being merged counts as listed: the merge leaves it out.
    const qsizetype removed = listed ? now.items.size() - items.size() : int(vault->editPageInMerge(id, std::nullopt));
    LocalVaultLoaded::Changes changes{.items = items, .searchTexts = readyTexts ? std::optional(texts) : std::nullopt};
    if (removed > 0) {
        changes.totalCount = now.totalCount - 1;
        changes.rowOffset = std::max(0, now.rowOffset - 1);
    }
    vault->publishWrite(session, now.copyWith(changes));
}

QCoro::Task<VaultFolder> LocalVaultStore::createFolder(QString name)
{
    if (!isLoaded())
        throw notLoaded();
    LocalVaultNotifier &vaultNow = notifier();
    const QPointer<LocalVaultNotifier> vault(&vaultNow);
    const quint64 session = vaultNow.writeSession();
    const VaultFolder folder{newLocalId(), name};
    co_await m_container->read(localVaultDbProvider).upsertFolder(folder, m_container->read(localCryptoProvider));
    if (!vault || !vault->stillLoaded(session))
        throw notLoaded();
    const LocalVaultLoaded now = *vault->loadedState();
    vault->publishWrite(session, now.copyWith({.folders = now.folders + QList<VaultFolder>{folder}}));
    co_return folder;
}
