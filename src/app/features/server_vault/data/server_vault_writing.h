#pragma once

#include "features/vault/domain/attachment_item.h"
#include "features/vault/domain/vault_folder.h"
#include "features/vault/domain/vault_item.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <QCoroTask>

// The server vault's writes; every value leaves the device encrypted.
class ServerVaultWriting
{
public:
    virtual ~ServerVaultWriting() = default;

    // The created item, decrypted from the server's answer.
    virtual QCoro::Task<VaultItem> createItem(VaultItem item) = 0;
    // Queued, and counted as done, when the server cannot be reached.
    virtual QCoro::Task<void> saveItem(VaultItem item) = 0;
    virtual QCoro::Task<void> softDeleteItem(QString id) = 0;
    virtual QCoro::Task<void> restoreItem(QString id) = 0;
    virtual QCoro::Task<void> permanentDeleteItem(QString id) = 0;
    virtual QCoro::Task<void> bulkSoftDelete(QStringList ids) = 0;
    virtual QCoro::Task<void> bulkPermanentDelete(QStringList ids) = 0;
    virtual QCoro::Task<VaultFolder> createFolder(QString name) = 0;
    virtual QCoro::Task<void> renameFolder(QString id, QString name) = 0;
    virtual QCoro::Task<void> deleteFolder(QString id) = 0;
    virtual QCoro::Task<void> deleteCollection(QString organizationId, QString collectionId) = 0;
    virtual QCoro::Task<void> uploadAttachment(QString itemId, QByteArray bytes, QString fileName) = 0;
    virtual QCoro::Task<QByteArray> downloadAndDecryptAttachment(AttachmentItem attachment, QString itemId) = 0;
    virtual QCoro::Task<void> deleteAttachment(QString attachmentId, QString itemId) = 0;
};
