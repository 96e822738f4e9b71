#pragma once

#include "features/server_vault/data/sync_result.h"
#include "features/vault/domain/attachment_item.h"
#include "features/vault/domain/refused_write.h"
#include "features/vault/domain/vault_folder.h"
#include "features/vault/domain/vault_item.h"

#include <QByteArray>

#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

// The server mode's access to the vault, as the vault notifier uses it.
class VaultRepository
{
public:
    virtual ~VaultRepository() = default;

    // Sends the offline write queue, fetches and caches the encrypted vault, unlocks the keys and
    // decrypts names. An unreachable server gives the same result from the cache, marked offline.
    // Fails with "not_authenticated", "no_cache", "sync_no_profile_key", an HTTP failure or a
    // reading failure of the answer.
    virtual QCoro::Task<SyncResult> sync() = 0;

    // Decrypts the full items of the given ids in chunks and reports each one it could produce.
    // The item reported is the one the repository keeps: holders share it rather than copy it.
    virtual QCoro::Task<void> backgroundDecryptBatch(
        QStringList ids, std::function<void(const QString &, const std::shared_ptr<const VaultItem> &)> onItem) = 0;

    // The full item of the last sync, or absent (not listed, or not decryptable).
    virtual QCoro::Task<std::optional<VaultItem>> decryptFull(QString id) = 0;

    // Forgets everything decrypted, at a lock or sign-out; decryption still running stops at its
    // next step and keeps nothing.
    virtual void clearDecrypted() = 0;

    // Server writes; every value leaves the device encrypted.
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

    // Offline changes the server refused when the queue was delivered, oldest first; they stay
    // until kept as a new item (which needs the server) or dropped. None without a queue.
    virtual QCoro::Task<QList<RefusedWrite>> refusedWrites() { co_return QList<RefusedWrite>(); }
    virtual QCoro::Task<void> keepRefusedAsNew(qint64 /*id*/) { co_return; }
    virtual QCoro::Task<void> discardRefused(qint64 /*id*/) { co_return; }
};
