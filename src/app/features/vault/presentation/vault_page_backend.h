#pragma once

#include "core/errors.h"
#include "features/vault/domain/cipher_type.h"
#include "features/vault/domain/folder_groups.h"
#include "features/vault/domain/refused_write.h"
#include "features/vault/domain/vault_contents.h"
#include "features/vault/domain/vault_filter.h"
#include "features/vault/domain/vault_item.h"
#include "features/vault/domain/vault_page_view.h"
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

// The vault operations the page starts. The page reads the vault through this one interface so
// that it stays independent of which vault is in use and how it publishes its state; the
// application binds it to the vault store of the mode (vaultStoreProvider), tests bind a fake.
// An item's own changes (favourite, the trash, deletion) go to that store directly.
// What a vault does not have (sync, trash, collections, tags, several selected items, sign-out
// for the local vault; pages for the server vault) does nothing, and the page's widgets of that
// mode do not offer it.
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

Q_SIGNALS:
    // A new vault state was published.
    void changed();
};

// Bound to the vault store in use; tests override it with a fake.
std::shared_ptr<VaultPageBackend> makeVaultStorePageBackend(Ref &ref);

inline const Provider<VaultPageBackend> vaultPageBackendProvider{makeVaultStorePageBackend};
