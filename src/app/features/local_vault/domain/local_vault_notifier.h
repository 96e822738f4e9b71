#pragma once

#include "core/error_reporter.h"
#include "features/local_vault/domain/local_page_merge.h"
#include "features/local_vault/domain/local_vault_state.h"
#include "foundation/state/notifier.h"
#include "platform/clock/clock.h"

#include <QCoroTask>
#include <QPointer>

#include <deque>
#include <memory>

class LocalCrypto;
class LocalVaultDb;

// Owns the state of the local vault: loads it page by page from the database after the keys
// were derived, holds the list's view, writes items and folders, and locks on request (the
// vault session's idle count asks too, as in server mode).
class LocalVaultNotifier : public Notifier<LocalVaultState>
{
    Q_OBJECT
public:
    static constexpr int kPageSize = 200;
    static constexpr int kBulkBatch = 1000;
    // Merges of a page started again off the UI thread because writes landed meanwhile; the next
    // merge runs on the UI thread so that a stream of writes cannot hold a page back for ever.
    static constexpr int kMergeAttempts = 3;
    // From this many items on, the list with the items written in bulk is put together on a
    // worker: copying a large list held the UI thread for hundreds of milliseconds.
    static constexpr int kListOnWorkerFrom = 2000;

    // Never fails: a failure becomes LocalVaultError.
    QCoro::Task<> unlock();
    // Reads the next `rows` rows after those loaded.
    QCoro::Task<> loadMore(int rows = kPageSize);
    // Pages of growing size, each as large as what is loaded: every loaded item is copied and
    // redrawn a bounded number of times, where pages of one size would do it once per page.
    QCoro::Task<> ensureAllLoaded();
    // Stores a new item (empty id) or a changed one. Fails with "vault_not_loaded" while the
    // vault is not loaded, and with the error of the write.
    QCoro::Task<> saveItem(VaultItem item);
    // Stores new items (their ids are made here) as one write, during a bulk write (one is held
    // for the call when none is): an import's rows cost the UI thread one turn per batch instead
    // of one per row. Yields the items as stored, in the order given; fails as saveItem does, and
    // then none of them is stored.
    QCoro::Task<QList<VaultItem>> saveNewItems(QList<VaultItem> items);
    // Between these calls (nested calls count), new items are still written one per transaction,
    // but reach the list together when the last end comes: a republished list is a copy of every
    // loaded item and a redraw of the page, which per item made a large import quadratic. An item
    // saved meanwhile is not selected. Prefer BulkWriteScope. The last end ends once every item
    // written in bulk is listed (or the session ended): an import that reports done right away
    // would leave its last batch out of the list it shows.
    void beginBulkWrite();
    QCoro::Task<> endBulkWrite();
    QCoro::Task<> deleteItem(QString id);
    QCoro::Task<> createFolder(QString name);
    void lock();
    // Copies a secret through the app's one secret clipboard (emptied 30 s later, and on lock,
    // sign-out and quit, unless it holds something else then).
    QCoro::Task<> copyToClipboard(QString text);

Q_SIGNALS:
    // An item saved on its own (not in a bulk write) is listed: the page shows it.
    void itemSaved(const QString &id);
    // A run of publishBulkWritten for the session `generation` ended.
    void bulkListingEnded(quint64 generation);

protected:
    LocalVaultState build() override { return LocalVaultLocked{}; }

private:
    std::optional<LocalVaultLoaded> loadedState() const;
    // Applies a change to the loaded state when it is still the session `generation`.
    bool stillLoaded(quint64 generation) const;
    static QString newId();
    // Lists the items written in bulk and not listed yet, until none is left: one run at a time,
    // which also lists what is written while it runs.
    QCoro::Task<> publishBulkWritten();
    QCoro::Task<> listBulkWrittenRounds(quint64 generation);
    // Lists what is left of the bulk write, after waiting for a listing that runs already.
    QCoro::Task<> listRestOfBulkWrite();
    // True when the items written in bulk are to be listed now: many of them, or the bulk ended.
    // Only while loaded.
    bool bulkWrittenDue() const;
    void endPageMerge();
    // For a write to an item that is not listed: records it when the item is in the page being
    // merged, which is then listed with the write applied. True when recorded.
    bool editPageInMerge(const QString &id, const std::optional<VaultItem> &item);
    // Lets go of what a replaced state held, and of what was made from it and is not wanted
    // (`held`). The last reference to a large list frees every item in it, which held the UI
    // thread for up to a hundred milliseconds per batch of a large import: from kListOnWorkerFrom
    // items in `replaced` on, that happens on a worker.
    template<typename... Held>
    void dropReplaced(LocalVaultLoaded replaced, Held... held);
    LocalCrypto &vaultCrypto();
    LocalVaultDb &vaultDb();

    // Bumped by every unlock and lock, so work of an ended session never publishes.
    quint64 m_generation = 0;
    int m_bulkDepth = 0;
    // New items written during a bulk write, oldest first, not yet in the published list.
    // A deque, which never moves what it holds: a growing list of tens of thousands of written
    // items would move them all in one frame.
    std::deque<VaultItem> m_bulkWritten;
    QStringList m_bulkWrittenTexts;            // their search texts, prepared one by one as they are written
    std::optional<quint64> m_listingWrittenIn; // the session of the publishBulkWritten running
    // The ids of the page being merged off the UI thread, and the writes to its items since.
    QStringList m_pageInMergeIds;
    LocalPageEdits m_pageEdits;
    quint64 m_pageEditCount = 0;
};

// Holds a bulk write of the local vault for its lifetime (a coroutine frame that is destroyed
// early ends it too).
class BulkWriteScope
{
public:
    explicit BulkWriteScope(LocalVaultNotifier &notifier) : m_notifier(&notifier) { notifier.beginBulkWrite(); }
    ~BulkWriteScope()
    {
        if (m_notifier)
            launchReported(m_notifier->endBulkWrite(), QStringLiteral("bulk write"));
    }
    // Ends the bulk write and waits until its items are listed; the scope then holds nothing.
    QCoro::Task<> end()
    {
        const QPointer<LocalVaultNotifier> notifier = std::exchange(m_notifier, nullptr);
        if (notifier)
            co_await notifier->endBulkWrite();
    }
    BulkWriteScope(const BulkWriteScope &) = delete;
    BulkWriteScope &operator=(const BulkWriteScope &) = delete;

private:
    QPointer<LocalVaultNotifier> m_notifier;
};

inline const NotifierProvider<LocalVaultNotifier> localVaultNotifierProvider;
