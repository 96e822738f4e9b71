#pragma once

#include "features/local_vault/domain/local_page_view.h"
#include "features/local_vault/domain/local_vault_state.h"
#include "features/vault/domain/vault_store.h"

#include <QPointer>
#include <QStringList>

#include <deque>

class LocalVaultNotifier;

// The local vault: its state and its pages are the local vault notifier's, every write of it is
// this store's. The writes go to the database and are published into the notifier's state of the
// session they began in. The local vault keeps every item readable once it is open: only its
// pages remain to be read. It has no trash and no server to ask.
class LocalVaultStore : public VaultStore, private VaultPaging
{
    Q_OBJECT
public:
    // New items written in bulk are listed in batches of at least this many.
    static constexpr int kBulkBatch = 1000;
    // From this many items on, the list with the items written in bulk is put together on a
    // worker: copying a large list held the UI thread for hundreds of milliseconds.
    static constexpr int kListOnWorkerFrom = 2000;

    explicit LocalVaultStore(ProviderContainer &container);

    // No account holds a local vault: its session is its lock alone.
    void lock() override;
    bool isLoaded() const override;

    QCoro::Task<DecryptedItems> decryptAll(Progress progress) override;
    QList<VaultItem> decryptedItems() const override;
    std::optional<VaultItem> decryptedItem(const QString &id) const override;

    // Each fails with "vault_not_loaded" while the vault is not loaded, and with the error of
    // the write. An item saved on its own (not in a bulk write) is listed in front and announced
    // (itemSaved).
    QCoro::Task<VaultItem> create(VaultItem item) override;
    // One write, during a bulk write (one is held for the call when none is): an import's rows
    // cost the UI thread one turn per batch instead of one per row. When it fails, none of the
    // items is stored.
    QCoro::Task<QList<VaultItem>> createAll(QList<VaultItem> items) override;
    QCoro::Task<> save(VaultItem item) override;
    // New items are still written one per transaction, but reach the list together when the
    // last scope ends (nested scopes count): a republished list is a copy of every loaded item
    // and a redraw of the page, which per item made a large import quadratic. An item saved
    // meanwhile is not shown. The last scope's end waits until every item written in bulk is
    // listed (or the session ended): an import that reports done right away would leave its
    // last batch out of the list it shows.
    std::unique_ptr<BulkScope> bulkWrites() override;

    // The local vault has no trash: moving there deletes for good, restoring does nothing.
    QCoro::Task<> moveToTrash(QString id) override;
    QCoro::Task<> restore(QString) override { co_return; }
    // Nothing is deleted while the vault is not loaded.
    QCoro::Task<> deleteForever(QString id) override;

    QList<VaultFolder> folders() const override;
    QCoro::Task<VaultFolder> createFolder(QString name) override;

    QCoro::Task<> complete() override;
    QCoro::Task<> refresh() override;
    std::optional<VaultStatisticsJob> watchStatistics(Ref &ref) const override;

    // Search, type and folder alone; one item shown at a time.
    VaultBrowsing::Features browsingFeatures() const override { return {}; }
    VaultPageView listing(const VaultFilter &filter) const override { return m_pageView.view(filter); }
    VaultPaging *paging() override { return this; }

Q_SIGNALS:
    // A run of publishBulkWritten for the session `generation` ended.
    void bulkListingEnded(quint64 generation);

private:
    class LocalBulkScope;

    QCoro::Task<> loadMore() override;
    std::optional<LocalVaultLoaded> loaded() const;
    // Fails with "vault_not_loaded" once the container has ended.
    LocalVaultNotifier &notifier();

    // The writes (local_vault_store_writes.cpp).
    QCoro::Task<VaultItem> saveItem(VaultItem item);
    void beginBulkWrite();
    QCoro::Task<> endBulkWrite();
    // Lists the items written in bulk and not listed yet, until none is left: one run at a time,
    // which also lists what is written while it runs.
    QCoro::Task<> publishBulkWritten();
    QCoro::Task<> listBulkWrittenRounds(quint64 generation);
    // Lists what is left of the bulk write, after waiting for a listing that runs already.
    QCoro::Task<> listRestOfBulkWrite();
    // True when the items written in bulk are to be listed now: many of them (against the
    // `listed` items of the loaded state), or the bulk ended.
    bool bulkWrittenDue(qsizetype listed) const;
    // A session ended or began: what was written in bulk in the last one is not listed.
    void dropBulkWritten();
    // Lets go of what a replaced state held, and of what was made from it and is not wanted
    // (`held`). The last reference to a large list frees every item in it, which held the UI
    // thread for up to a hundred milliseconds per batch of a large import: from kListOnWorkerFrom
    // items in `replaced` on, that happens on a worker.
    template<typename... Held>
    void dropReplaced(LocalVaultLoaded replaced, Held... held);

    QPointer<ProviderContainer> m_container;
    LocalPageView m_pageView;
    ProviderSubscription m_subscription;

    int m_bulkDepth = 0;
    // New items written during a bulk write, oldest first, not yet in the published list.
    // A deque, which never moves what it holds: a growing list of tens of thousands of written
    // items would move them all in one frame.
    std::deque<VaultItem> m_bulkWritten;
    QStringList m_bulkWrittenTexts;            // their search texts, prepared one by one as they are written
    std::optional<quint64> m_listingWrittenIn; // the session of the publishBulkWritten running
};

// The local vault's store: the local vault notifier over its database. The application picks it
// in local mode.
std::shared_ptr<VaultStore> makeLocalVaultStore(Ref &ref);
