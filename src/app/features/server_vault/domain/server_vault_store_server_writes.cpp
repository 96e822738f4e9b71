// The writes only a server vault has: the items selected together, folders and collections, and
// items' files. Like the item writes, they touch nothing of the store after their waits.

#include "features/server_vault/domain/server_vault_store.h"

#include "features/server_vault/data/server_vault_writing.h"
#include "features/server_vault/domain/item_fate_change.h"
#include "features/server_vault/domain/server_vault_write_scope.h"
#include "platform/clock/clock.h"

QCoro::Task<> ServerVaultStore::bulkSoftDelete(QStringList ids)
{
    QCoro::Task<> sending = sendSelectedToFate(std::move(ids), ItemFate::Trashed);
    co_await sending;
}

QCoro::Task<> ServerVaultStore::bulkPermanentDelete(QStringList ids)
{
    QCoro::Task<> sending = sendSelectedToFate(std::move(ids), ItemFate::Removed);
    co_await sending;
}

// Both bulk deletions end up here. The fate picks the request: Trashed takes the soft delete and
// every other value the permanent one, so callers must pass Trashed or Removed, not Restored.
QCoro::Task<> ServerVaultStore::sendSelectedToFate(QStringList ids, ItemFate fate)
{
    ServerVaultWriteScope write(notifier(), m_container);
    // The store can be destroyed during the wait. This guarded pointer then turns null, and the
    // signal at the end is left out.
    const QPointer<ServerVaultStore> self(this);
    // With no loaded state or an empty selection nothing is sent and no signal follows.
    if (!write.loaded() || ids.isEmpty())
        co_return;
    // Read before the wait, because m_container is reached through the store. The time stamped on
    // the items is therefore the moment of the request, not of the answer.
    const QDateTime now = m_container->read(clockProvider).now();
    ServerVaultWriting &writing = write.writing();
    QCoro::Task<void> sent = fate == ItemFate::Trashed ? writing.bulkSoftDelete(ids) : writing.bulkPermanentDelete(ids);
    co_await sent;
    // Published first, so whoever hears the signal finds the state already changed. True tells a
    // bulk deletion from the single one in sendToFate, which passes false. A request that throws
    // reaches neither step.
    if (write.publish(itemFateChange(ids, fate, now)) && self)
        Q_EMIT self->shownItemLeft(true);
}

QCoro::Task<> ServerVaultStore::renameFolder(QString id, QString name)
{
    ServerVaultWriteScope write(notifier(), m_container);
    if (!write.loaded())
        co_return;
    QCoro::Task<void> sent = write.writing().renameFolder(id, name);
    co_await sent;
    // The change works on the folders found after the wait, so one added meanwhile stays. If the
    // renamed folder is gone by then, the loop matches nothing and it is not added back.
    write.publish([&](const ServerVaultStateLoaded &now) {
        QList<VaultFolder> folders = now.folders();
        for (VaultFolder &f : folders)
            if (f.id == id)
                f = VaultFolder{id, name};
        return now.copyWith({.folders = folders});
    });
}

QCoro::Task<> ServerVaultStore::deleteFolder(QString id)
{
    ServerVaultWriteScope write(notifier(), m_container);
    if (!write.loaded())
        co_return;
    QCoro::Task<void> sent = write.writing().deleteFolder(id);
    co_await sent;
    // Reached only when the request did not throw, so a failed deletion leaves the folder in the
    // list.
    write.publish([&](const ServerVaultStateLoaded &now) {
        QList<VaultFolder> folders = now.folders();
        folders.removeIf([&](const VaultFolder &f) { return f.id == id; });
        // The page drops the folder from its filter when it is gone (VaultBrowsing::keepWithin).
        return now.copyWith({.folders = folders});
    });
}

QCoro::Task<> ServerVaultStore::deleteCollection(QString organizationId, QString collectionId)
{
    ServerVaultWriteScope write(notifier(), m_container);
    if (!write.loaded())
        co_return;
    QCoro::Task<void> sent = write.writing().deleteCollection(organizationId, collectionId);
    co_await sent;
    // The row is found by the collection's id alone. The organization's id serves the request
    // only.
    write.publish([&](const ServerVaultStateLoaded &now) {
        QList<VaultCollection> collections = now.collections();
        collections.removeIf([&](const VaultCollection &c) { return c.id == collectionId; });
        return now.copyWith({.collections = collections});
    });
}

QCoro::Task<> ServerVaultStore::uploadAttachment(QString itemId, QString fileName, QByteArray bytes)
{
    ServerVaultWriteScope write(notifier(), m_container);
    // Handed on, not copied: a large file is then held in clear once.
    QCoro::Task<void> uploading = write.writing().uploadAttachment(itemId, std::move(bytes), fileName);
    co_await std::move(uploading);
    // Nothing is published by hand here: the sync brings the new file into the state. It is
    // skipped when the upload throws.
    co_await write.syncAfterWrite();
}

QCoro::Task<QByteArray> ServerVaultStore::downloadAttachment(QString itemId, AttachmentItem attachment)
{
    ServerVaultWriteScope write(notifier(), m_container);
    // A read only, so no publish or sync follows. The decrypted bytes go straight to the caller,
    // as does an exception.
    QCoro::Task<QByteArray> downloading = write.writing().downloadAndDecryptAttachment(attachment, itemId);
    co_return co_await downloading;
}

QCoro::Task<> ServerVaultStore::deleteAttachment(QString itemId, QString attachmentId)
{
    ServerVaultWriteScope write(notifier(), m_container);
    QCoro::Task<void> deleting = write.writing().deleteAttachment(attachmentId, itemId);
    // The sync has to wait for this to finish, or it could still fetch the item with the file on
    // it.
    co_await deleting;
    co_await write.syncAfterWrite();
}
