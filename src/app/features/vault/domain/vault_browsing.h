#pragma once

#include "features/vault/domain/attachment_item.h"
#include "features/vault/domain/browsable_vault.h"
#include "features/vault/domain/cipher_type.h"
#include "features/vault/domain/vault_page_view.h"

#include <QCoroTask>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

// The page's filter, selection and search over the vault in use, and the view they give: each
// call of the page becomes the vault's next filter or selection. What the vault has not (a
// trash, collections, tags or several selected items) is ignored.
class VaultBrowsing final
{
public:
    // `vault` gives the vault in use, or null once it is gone.
    explicit VaultBrowsing(std::function<BrowsableVault *()> vault) : m_vault(std::move(vault)) {}

    VaultPageView view() const;

    void setSearchQuery(const QString &query);
    void setTypeFilter(std::optional<CipherType> type);
    // The empty id stands for the items without a folder.
    void setFolderFilter(std::optional<QString> id);
    void setCollectionFilter(std::optional<QString> id);
    void setTagFilter(QSet<QString> tags);
    void setShowTrash(bool show);
    // No item selected with none; nothing happens unless the vault is loaded.
    void selectItem(std::optional<QString> id);
    void toggleBulkSelection(const QString &id);
    void clearBulkSelection();
    void selectAllVisible();

private:
    // The vault when it is there and loaded, with the filter and selection it shows.
    struct Loaded
    {
        BrowsableVault &vault;
        VaultPageView view;
    };
    std::optional<Loaded> loaded() const;

    std::function<BrowsableVault *()> m_vault;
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
    // The items selected together: to the trash, or deleted for good.
    virtual QCoro::Task<> bulkSoftDelete() = 0;
    virtual QCoro::Task<> bulkPermanentDelete() = 0;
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
