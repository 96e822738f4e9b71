#pragma once

#include "features/vault/domain/attachment_item.h"
#include "features/vault/domain/cipher_type.h"
#include "features/vault/domain/vault_contents.h"
#include "features/vault/domain/vault_filter.h"
#include "features/vault/domain/vault_page_view.h"
#include "features/vault/domain/vault_selection.h"

#include <QCoroTask>
#include <QMetaObject>
#include <QSet>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class VaultStore;

// The page's state over the vault in use: its filter (search, type, folder, collection, tags,
// trash), its selection (the item shown, the items ticked together) and the view they give of
// the store's contents. Held above the store, for both modes: the store lists what a filter lets
// through; which item is shown and which are ticked is the page's alone, and the page owns it.
// What the vault has not (a trash, collections, tags or several selected items) is ignored.
class VaultBrowsing final
{
public:
    // Which of the filters and selections a vault has beyond search, type and folder.
    struct Features
    {
        bool trash = false;
        bool collections = false;
        bool tags = false;
        bool bulkSelection = false;
    };

    // Follows what `store` announces (a session ended, contents changed, an item saved or gone
    // from where it was shown), and calls `changed` on each change of the filter or selection.
    VaultBrowsing(std::shared_ptr<VaultStore> store, std::function<void()> changed = {});
    ~VaultBrowsing();
    VaultBrowsing(const VaultBrowsing &) = delete;
    VaultBrowsing &operator=(const VaultBrowsing &) = delete;

    // The vault browsed.
    VaultStore &store() const { return *m_store; }
    // Another vault in place of the one browsed (a change of mode): nothing stays chosen.
    void setStore(std::shared_ptr<VaultStore> store);

    VaultPageView view() const;
    const VaultFilter &filter() const { return m_filter; }
    const VaultSelection &selection() const { return m_selection; }

    // A typed query: the list follows it, with no item selected, once the store listed it (a
    // large vault on a worker, a vault read in pages after reading the rest). A later query
    // replaces one still searched for.
    void setSearchQuery(const QString &query);
    void setTypeFilter(std::optional<CipherType> type);
    // The empty id stands for the items without a folder.
    void setFolderFilter(std::optional<QString> id);
    void setCollectionFilter(std::optional<QString> id);
    void setTagFilter(QSet<QString> tags);
    void setShowTrash(bool show);
    // No item selected with none; nothing happens unless the vault is loaded. The store keeps
    // the item shown decrypted.
    void selectItem(std::optional<QString> id);
    void toggleBulkSelection(const QString &id);
    void clearBulkSelection();
    void selectAllVisible();

    // What the page chose that the contents no longer hold (a folder, a collection, an item
    // shown or ticked) is dropped: after a sync, a deletion, a write.
    void keepWithin(const VaultContents &contents);
    // A lock or sign-out: the next session starts with nothing chosen.
    void reset();

private:
    bool isLoaded() const;
    // The page's choice of the sidebar: the list shows what it lets through, with no item shown.
    void applyFilter(const VaultFilter &filter);
    void setSelection(VaultSelection selection);
    void cancelSearch();
    QCoro::Task<> searchThenList(VaultFilter filter, std::shared_ptr<std::atomic<bool>> cancelled);
    void changed();
    void follow();

    std::shared_ptr<VaultStore> m_store;
    std::function<void()> m_changed;
    VaultFilter m_filter;
    VaultSelection m_selection;
    std::shared_ptr<std::atomic<bool>> m_searchCancelled; // of the search still listed
    // What keepWithin looked at last: unchanged lists need no second look.
    VaultContents m_keptWithin;
    QList<QMetaObject::Connection> m_storeConnections;
};

// What only a vault kept by a server offers: its sync and sign-out, the items selected together,
// folders renamed or deleted, collections, the offline changes the server refused, and items'
// files.
class ServerVaultActions
{
public:
    virtual ~ServerVaultActions() = default;

    virtual QCoro::Task<> sync() = 0;
    virtual QCoro::Task<> logout() = 0;
    // The items selected together (`ids`, the page's ticked items): to the trash, or deleted for
    // good.
    virtual QCoro::Task<> bulkSoftDelete(QStringList ids) = 0;
    virtual QCoro::Task<> bulkPermanentDelete(QStringList ids) = 0;
    virtual QCoro::Task<> renameFolder(QString id, QString name) = 0;
    virtual QCoro::Task<> deleteFolder(QString id) = 0;
    virtual QCoro::Task<> deleteCollection(QString organizationId, QString id) = 0;
    // An offline change the server refused: created as a new item, or dropped.
    virtual QCoro::Task<> keepRefusedAsNew(qint64 id) = 0;
    virtual QCoro::Task<> discardRefused(qint64 id) = 0;
    // An item's files: an upload or deletion is followed by a sync; a download gives the file's
    // bytes in clear.
    virtual QCoro::Task<> uploadAttachment(QString itemId, QString fileName, QByteArray bytes) = 0;
    virtual QCoro::Task<QByteArray> downloadAttachment(QString itemId, AttachmentItem attachment) = 0;
    virtual QCoro::Task<> deleteAttachment(QString itemId, QString attachmentId) = 0;
};

// A vault read in pages: the next one, while more wait.
class VaultPaging
{
public:
    virtual ~VaultPaging() = default;

    virtual QCoro::Task<> loadMore() = 0;
};
