#pragma once

#include "features/vault/domain/vault_browsing.h"
#include "features/vault/domain/vault_folder.h"
#include "features/vault/domain/vault_item.h"
#include "features/vault/domain/vault_item_shell.h"
#include "features/vault/domain/vault_session.h"
#include "features/vault/domain/vault_statistics.h"
#include "foundation/state/not_wired.h"
#include "foundation/state/provider.h"

#include <QCoroTask>
#include <QList>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

// How to count the figures of the vault, from a snapshot of it taken when the vault changed;
// counting runs on a worker, given the current time.
using VaultStatisticsJob = std::function<VaultStatistics(const QDateTime &now)>;

// The vault in use, whichever keeps it: the server vault (with its offline store) or the local
// vault's database. Screens and services that read or change items, folders and the trash go
// through it, so that they need not know the mode; the application picks the implementation
// once for the mode (featureWiring()). Every operation fails with the store's error, and with
// StateError "Vault not unlocked" or CodedException "vault_not_loaded" while the vault is not
// loaded. Its session (VaultSession) says whether the vault is open, and locks it.
class VaultStore : public VaultSession, public std::enable_shared_from_this<VaultStore>
{
    Q_OBJECT
public:
    VaultStore();

    // Items decrypted so far and how many remain to be decrypted, counted over the vault's list.
    using Progress = std::function<void(int done, int total)>;

    struct DecryptedItems
    {
        QList<VaultItem> items;
        // The list entries of items that could not be decrypted and are therefore missing from
        // `items`.
        QList<VaultItemShell> undecryptable;
    };

    // While it lives, items created in the store reach its list together when it ends.
    class BulkScope
    {
    public:
        virtual ~BulkScope() = default;
        // Ends the bulk write and waits until its items are listed.
        virtual QCoro::Task<> end() = 0;
    };

    virtual bool isLoaded() const = 0;

    // Every item of the vault, fully decrypted, in the order of the vault's list, trashed ones
    // included; an item that cannot be decrypted is left out and listed in `undecryptable`.
    // Fails with StateError "Vault not unlocked" when the vault is not loaded, before or after
    // the wait. `progress` is called only while the vault stays loaded.
    virtual QCoro::Task<DecryptedItems> decryptAll(Progress progress = {}) = 0;
    QCoro::Task<QList<VaultItem>> allItems();
    // The items decrypted (or read) so far; none while not loaded.
    virtual QList<VaultItem> decryptedItems() const = 0;
    // Of those, in the same order, the first `most` that `keep` accepts, the others not copied:
    // a reader that wants a few of them on every change of a large vault would otherwise copy the
    // whole vault each time.
    virtual QList<VaultItem> firstDecryptedItems(const std::function<bool(const VaultItem &)> &keep,
                                                 qsizetype most) const;
    // The decrypted item with this id; none while it is not decrypted (or not loaded).
    virtual std::optional<VaultItem> decryptedItem(const QString &id) const = 0;
    // The item decrypted now if it was not yet; none when it cannot be.
    virtual QCoro::Task<std::optional<VaultItem>> ensureDecrypted(QString id);

    // Saves a new item (empty id): yields the item as stored (the local vault keeps the one
    // given, values unchanged).
    virtual QCoro::Task<VaultItem> create(VaultItem item) = 0;
    // Saves new items, in one write where the store can (the local vault), else one after
    // another: yields them as stored, in the order given. On a failure the items before the one
    // that failed may be stored, or none of them (one write).
    virtual QCoro::Task<QList<VaultItem>> createAll(QList<VaultItem> items);
    // Saves a changed item.
    virtual QCoro::Task<> save(VaultItem item) = 0;
    // Creates a new item (empty id) or saves a changed one.
    QCoro::Task<> store(VaultItem item);
    // Marks a decrypted item as a favourite, or no longer; does nothing for an item not decrypted.
    virtual QCoro::Task<> toggleFavorite(QString id);
    // While the returned scope lives, created items reach the list together at its end; null
    // where the store lists each item as it is created anyway.
    virtual std::unique_ptr<BulkScope> bulkWrites() = 0;

    // The trash. The local vault has none: moving to the trash deletes for good, restoring does
    // nothing.
    virtual QCoro::Task<> moveToTrash(QString id) = 0;
    virtual QCoro::Task<> restore(QString id) = 0;
    virtual QCoro::Task<> deleteForever(QString id) = 0;

    // The vault's folders; none while not loaded.
    virtual QList<VaultFolder> folders() const = 0;
    // Yields the created folder.
    virtual QCoro::Task<VaultFolder> createFolder(QString name) = 0;

    // Brings the whole vault into the store's state: the local vault reads its remaining pages;
    // the server vault is whole once loaded.
    virtual QCoro::Task<> complete() = 0;
    // Reads the vault again: a sync of the server vault, the local vault's remaining pages.
    virtual QCoro::Task<> refresh() = 0;
    // How to count the figures of the vault as it is now (absent while not loaded); `ref` watches
    // the vault's state, so that the provider building it is built again when the vault changes.
    virtual std::optional<VaultStatisticsJob> watchStatistics(Ref &ref) const = 0;

    // Which of the filters and selections the vault has beyond search, type and folder.
    virtual VaultBrowsing::Features browsingFeatures() const = 0;
    // What the page shows of the vault with this filter, all but the selection, which is the
    // page's: the list the filter lets through, sorted, with the vault's contents and status.
    virtual VaultPageView listing(const VaultFilter &filter) const = 0;
    // Works out the list of this filter ahead, on a worker where the vault is large, so that
    // listing() then only reads it: true once done (or when nothing needed doing), false when
    // `cancelled` was set or the vault was locked meanwhile.
    virtual QCoro::Task<bool> prepareListing(VaultFilter filter, std::shared_ptr<const std::atomic<bool>> cancelled);
    // The item the page shows, or none: the store keeps it decrypted (a server vault decrypts it
    // now when it was not yet, and its new revision before a sync shows it).
    virtual void showItem(std::optional<QString> /*id*/) {}
    // What only a vault kept by a server offers; null for the others.
    virtual ServerVaultActions *serverActions() { return nullptr; }
    // Reading the vault in pages; null for a vault read whole.
    virtual VaultPaging *paging() { return nullptr; }

Q_SIGNALS:
    // The vault's state changed (items, folders, loading).
    void changed();
    // The vault's contents changed (after a sync, a deletion, a write), before changed(): what the
    // page chose that they no longer hold is to be dropped.
    void contentsChanged(const VaultContents &contents);
    // An item created or changed on its own (not in a bulk write) is stored and listed: the page
    // shows it.
    void itemSaved(const QString &id);
    // The item the page shows left its place (moved to or out of the trash, deleted, or another
    // profile shown): the page shows none, and with `ticked` ticks none either.
    void shownItemLeft(bool ticked);
};

// The store of the vault in use; the application picks it by the vault mode. Code that waits
// keeps it with shared_from_this(): a change of mode makes a new one.
inline const Provider<VaultStore> vaultStoreProvider{notWired<VaultStore>("vaultStoreProvider")};
