#pragma once

#include "core/errors.h"
#include "features/vault/domain/cipher_type.h"
#include "features/vault/domain/folder_groups.h"
#include "features/vault/domain/refused_write.h"
#include "features/vault/domain/vault_contents.h"
#include "features/vault/domain/vault_filter.h"
#include "features/vault/domain/vault_item.h"
#include "features/vault/domain/vault_selection.h"
#include "features/vault/domain/vault_shell_counts.h"
#include "foundation/state/state.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>
#include <optional>

// What the vault page shows of the vault state: one immutable snapshot per published state.
struct VaultPageView
{
    enum class Status { NoValue, Initial, Loading, Loaded, Error };

    Status status = Status::NoValue;
    std::exception_ptr error;
    // What the vault holds; contents.fullItems are the items decrypted so far (a backend that
    // knows their ids alone puts empty items under them).
    VaultContents contents;
    // What the filter lets through, already sorted; and of these, when the search worked them
    // out already, the folder groups (otherwise made when needed).
    QList<VaultItemShell> filteredShells;
    std::shared_ptr<const FolderGroups> filteredGroups;
    QStringList allTags;
    // Of contents.shells, when the backend has them counted already; otherwise counted when asked.
    std::shared_ptr<const VaultShellCounts> shellCounts;
    VaultFilter filter;
    VaultSelection selection;
    // Of the selected item once decrypted; the detail pane and the folder highlight need them.
    std::optional<QString> selectedItemFolderId;
    bool isOffline = false;
    QStringList syncNotices;        // codes
    std::exception_ptr syncFailure; // of the last sync, when the vault shown is from an earlier one
    int pendingWriteCount = 0;
    QList<RefusedWrite> refusedWrites;
    bool hasActiveProfile = false;
    QStringList activeProfileFolderIds;
    // For a vault read in pages: more pages wait, or one is on its way.
    bool hasMore = false;
    bool isLoadingMore = false;

    bool isLoaded() const { return status == Status::Loaded; }
    bool isMultiSelectMode() const { return selection.isMultiSelectMode(); }
    bool isDecrypted(const QString &id) const { return contents.fullItems.contains(id); }
    int decryptedCount() const { return int(contents.fullItems.size()); }
    bool isDecryptingSelected() const { return selection.selectedItemId && !isDecrypted(*selection.selectedItemId); }
    const VaultItemShell *shell(const QString &id) const
    {
        for (const VaultItemShell &s : contents.shells) {
            if (s.id == id)
                return &s;
        }
        return nullptr;
    }
    int countByType(CipherType type) const
    {
        return shellCounts ? shellCounts->active(type) : VaultShellCounts::of(contents.shells).active(type);
    }
    int trashedCount() const
    {
        return shellCounts ? shellCounts->trashed : VaultShellCounts::of(contents.shells).trashed;
    }
};

// The vault operations the page starts. The page reads the vault through this one interface so
// that it stays independent of how the vault notifier publishes its state; the application
// binds it to the vault notifier, tests bind a fake.
class VaultPageBackend : public QObject
{
    Q_OBJECT
public:
    virtual VaultPageView view() const = 0;

    virtual void sync() = 0;
    virtual void logout() = 0;
    virtual void setSearchQuery(const QString &query) = 0;
    virtual void setTypeFilter(std::optional<CipherType> type) = 0;
    virtual void setFolderFilter(std::optional<QString> folderId) = 0;
    virtual void setCollectionFilter(std::optional<QString> collectionId) = 0;
    virtual void setTagFilter(QSet<QString> tags) = 0;
    virtual void setShowTrash(bool show) = 0;
    virtual void selectItem(const QString &id) = 0;
    // No item selected any more; nothing happens unless the vault is loaded.
    virtual void clearSelection() = 0;
    virtual void toggleBulkSelection(const QString &id) = 0;
    virtual void clearBulkSelection() = 0;
    virtual void selectAllVisible() = 0;
    virtual QCoro::Task<> restoreCipher(QString id) = 0;
    virtual QCoro::Task<> bulkSoftDelete() = 0;
    virtual QCoro::Task<> bulkPermanentDelete() = 0;
    virtual QCoro::Task<> renameFolder(QString id, QString name) = 0;
    virtual QCoro::Task<> deleteFolder(QString id) = 0;
    virtual QCoro::Task<> deleteCollection(QString organizationId, QString id) = 0;
    // The next page of a vault read in pages; a vault read whole has none.
    virtual void loadMore() {}
    // An offline change the server refused: created as a new item, or dropped. Only the server
    // mode has such changes.
    virtual QCoro::Task<> keepRefusedAsNew(qint64 /*id*/) { co_return; }
    virtual QCoro::Task<> discardRefused(qint64 /*id*/) { co_return; }

    // For the item detail panel.
    // The decrypted item with this id; none while it is not decrypted (or not loaded).
    virtual std::optional<VaultItem> decryptedItem(const QString &id) const = 0;
    // The item decrypted on demand, for the list's quick actions; none when it cannot be.
    virtual QCoro::Task<std::optional<VaultItem>> ensureFullyDecrypted(QString id) { co_return decryptedItem(id); }
    // Emptied from the clipboard 30 s later if the clipboard still holds it.
    virtual QCoro::Task<> copyToClipboard(QString text) = 0;
    virtual QCoro::Task<> toggleFavorite(QString id) = 0;
    virtual QCoro::Task<> softDeleteCipher(QString id) = 0;
    virtual QCoro::Task<> permanentDeleteCipher(QString id) = 0;

Q_SIGNALS:
    // A new vault state was published.
    void changed();
};

// Bound to the vault notifier; tests override it with a fake.
std::shared_ptr<VaultPageBackend> makeVaultNotifierPageBackend(Ref &ref);

inline const Provider<VaultPageBackend> vaultPageBackendProvider{makeVaultNotifierPageBackend};
