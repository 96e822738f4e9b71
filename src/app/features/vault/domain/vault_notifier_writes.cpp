/*
 * Sends vault writes to the repository and brings the state in line once they succeed. Bulk
 * deletions and folder or collection changes need a loaded vault and patch the state through
 * update. Attachment uploads and deletions patch nothing and end with syncAfterWrite instead. An
 * exception from the repository leaves the coroutine at its co_await, so the step behind it is
 * skipped.
 */
#include "features/vault/domain/vault_notifier.h"

#include "features/vault/data/vault_repository.h"
#include "features/vault/domain/item_fate_change.h"

QCoro::Task<> VaultNotifier::bulkSoftDelete()
{
    const auto state = loaded();
    if (!state || state->selection().bulkSelectedIds.isEmpty())
        co_return;
    // Read before the wait: update gets the value the write began under, even if m_generation has
    // moved on by then.
    const quint64 generation = m_generation;
    // Copied before the wait, so the ids sent and the ids marked afterwards are the same, whatever
    // is ticked meanwhile.
    const QStringList ids = state->selection().bulkSelectedIds;
    QCoro::Task<void> sent = repository().bulkSoftDelete(ids);
    co_await sent;
    update(generation, itemFateChange(ids, ItemFate::Trashed, true));
}

QCoro::Task<> VaultNotifier::bulkPermanentDelete()
{
    const auto state = loaded();
    if (!state || state->selection().bulkSelectedIds.isEmpty())
        co_return;
    const quint64 generation = m_generation;
    const QStringList ids = state->selection().bulkSelectedIds;
    QCoro::Task<void> sent = repository().bulkPermanentDelete(ids);
    co_await sent;
    update(generation, itemFateChange(ids, ItemFate::Removed, true));
}

// The strings are taken by value because the lambda still reads them after the wait, when the
// caller's own may be gone.
QCoro::Task<> VaultNotifier::renameFolder(QString id, QString name)
{
    if (!loaded())
        co_return;
    const quint64 generation = m_generation;
    co_await repository().renameFolder(id, name);
    update(generation, [&](const VaultStateLoaded &now) {
        QList<VaultFolder> folders = now.folders();
        for (VaultFolder &f : folders)
            if (f.id == id)
                f = VaultFolder{id, name};
        return now.copyWith({.folders = folders});
    });
}

QCoro::Task<> VaultNotifier::deleteFolder(QString id)
{
    if (!loaded())
        co_return;
    const quint64 generation = m_generation;
    co_await repository().deleteFolder(id);
    update(generation, [&](const VaultStateLoaded &now) {
        QList<VaultFolder> folders = now.folders();
        folders.removeIf([&](const VaultFolder &f) { return f.id == id; });
        VaultStateLoaded::Changes changes{.folders = folders};
        // Only a filter on the deleted folder is dropped: deleting f1 leaves a filter on f2 alone,
        // but one on f1 would go on naming a folder no longer listed.
        if (now.filter().selectedFolderId == id)
            changes.selectedFolderId = &VaultStateLoaded::noId;
        return now.copyWith(changes);
    });
}

QCoro::Task<> VaultNotifier::deleteCollection(QString organizationId, QString collectionId)
{
    if (!loaded())
        co_return;
    const quint64 generation = m_generation;
    co_await repository().deleteCollection(organizationId, collectionId);
    update(generation, [&](const VaultStateLoaded &now) {
        QList<VaultCollection> collections = now.collections();
        collections.removeIf([&](const VaultCollection &c) { return c.id == collectionId; });
        VaultStateLoaded::Changes changes{.collections = collections};
        if (now.filter().selectedCollectionId == collectionId)
            changes.selectedCollectionId = &VaultStateLoaded::noId;
        return now.copyWith(changes);
    });
}

QCoro::Task<> VaultNotifier::uploadAttachment(QString id, QString fileName, QByteArray bytes)
{
    // Handed on, not copied: a large file is then held in clear once.
    QCoro::Task<void> uploading = repository().uploadAttachment(id, std::move(bytes), fileName);
    co_await std::move(uploading);
    co_await syncAfterWrite();
}

QCoro::Task<QByteArray> VaultNotifier::downloadAttachment(QString id, AttachmentItem attachment)
{
    co_return co_await repository().downloadAndDecryptAttachment(attachment, id);
}

QCoro::Task<> VaultNotifier::deleteAttachment(QString id, QString attachmentId)
{
    // The attachment's id goes first here, the reverse of this method's own order; both are
    // QString, so a swap would still compile.
    co_await repository().deleteAttachment(attachmentId, id);
    co_await syncAfterWrite();
}
