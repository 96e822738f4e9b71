#pragma once

#include "features/vault/domain/cipher_type.h"
#include "features/vault/domain/vault_page_view.h"

#include <QCoroTask>
#include <QSet>
#include <QString>

#include <optional>

// The page's filter, selection and search over the vault in use, and the view they give. A
// vault without a trash, collections, tags or several selected items ignores what asks for them.
class VaultBrowsing
{
public:
    virtual ~VaultBrowsing() = default;

    virtual VaultPageView view() const = 0;

    virtual void setSearchQuery(const QString &) {}
    virtual void setTypeFilter(std::optional<CipherType>) {}
    // The empty id stands for the items without a folder.
    virtual void setFolderFilter(std::optional<QString>) {}
    virtual void setCollectionFilter(std::optional<QString>) {}
    virtual void setTagFilter(QSet<QString>) {}
    virtual void setShowTrash(bool) {}
    // No item selected with none; nothing happens unless the vault is loaded.
    virtual void selectItem(std::optional<QString>) {}
    virtual void toggleBulkSelection(const QString &) {}
    virtual void clearBulkSelection() {}
    virtual void selectAllVisible() {}
};

// What only a vault kept by a server offers: its sync and sign-out, the items selected together,
// folders renamed or deleted, collections, and the offline changes the server refused.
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
};

// A vault read in pages: the next one, while more wait.
class VaultPaging
{
public:
    virtual ~VaultPaging() = default;

    virtual QCoro::Task<> loadMore() = 0;
};
