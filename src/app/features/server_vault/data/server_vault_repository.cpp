/*
 * Offers the server vault's operations on one object and forwards each to the part that does the
 * work: decryption to the decryptor, changes and attachments to the writer, refused writes to the
 * sync part. Only sync() adds steps of its own: once the sync part has finished, it asks the cache
 * for lost changes and earlier notices and adds them to the result.
 */
#include "features/server_vault/data/server_vault_repository.h"

#include "core/errors.h"
#include "core/storage/vault_cache_service.h"
#include "features/vault/domain/sync_notice.h"
#include "features/vault/domain/vault_logging.h"

#include <algorithm>

// The parts are handed to one another here, m_api to m_delivery and both on to m_sync and
// m_writer. C++ builds members in the order the class declares them, whatever this list says, so a
// reordering there changes what exists when each constructor runs.
ServerVaultRepository::ServerVaultRepository(std::function<std::optional<ServerConfig>()> config,
                                             SecureStorageService &storage, VaultCryptoService &crypto,
                                             VaultCacheService &cache, WorkerRunner &workers,
                                             WorkerRunner &answerWorkers)
    : m_api(std::move(config), storage, cache), m_delivery(m_api, cache), m_decryptor(crypto, workers, answerWorkers),
      m_sync(m_api, storage, crypto, cache, answerWorkers, m_decryptor, m_delivery),
      m_writer(m_api, crypto, cache, workers, m_decryptor, m_delivery), m_cache(cache)
{
}

QCoro::Task<SyncResult> ServerVaultRepository::sync()
{
    // Outside the try block: a failed sync reaches the caller as an exception, and the cache is
    // then not asked for anything.
    SyncResult result = co_await m_sync.sync();
    // Declared before the try so that ids already taken are still reported below when takeNotices
    // fails.
    QStringList lost;
    try {
        // Those of the account the sync ran for, refused once it has signed out.
        QCoro::Task<QStringList> taking = m_cache.takeLostChanges(result.owner);
        lost = co_await taking;
        // Damage found at an earlier start that showed nothing is told now, at the first that can.
        QCoro::Task<QStringList> notices = m_cache.takeNotices();
        result.notices.append(co_await notices);
    } catch (const std::exception &e) {
        // A failure here is only logged, since the sync itself succeeded and its result is still
        // worth returning.
        qCWarning(lcVaultRepo).noquote() << "lost offline changes not looked for:" << displayTextOf(e);
    }
    for (const QString &id : std::as_const(lost)) {
        // Named as the vault now lists the item; one gone from it is told without a name.
        const auto shell = std::find_if(result.shells.cbegin(), result.shells.cend(),
                                        [&id](const VaultItemShell &s) { return s.id == id; });
        // The log names the change by id alone; the item's name goes only into the notice.
        qCWarning(lcVaultRepo).noquote() << "the offline change of" << id << "was lost before it was sent";
        result.notices.append(shell != result.shells.cend()
                                  ? SyncNotice::make(QStringLiteral("outbox_change_lost"), shell->name)
                                  : QStringLiteral("outbox_changes_lost"));
    }
    // Several lost items that are no longer listed each add the same unnamed text. With three lost
    // ids, two of them unlisted, one named and one unnamed notice remain.
    result.notices.removeDuplicates();
    co_return result;
}

QCoro::Task<void> ServerVaultRepository::backgroundDecryptBatch(
    QStringList ids, std::function<void(const QString &, const std::shared_ptr<const VaultItem> &)> onItem)
{
    // The parameters are taken by value, here and in the methods below, so they live in the
    // coroutine's frame while it is suspended; a reference could outlast what the caller passed.
    co_await m_decryptor.backgroundDecryptBatch(std::move(ids), std::move(onItem));
}

QCoro::Task<std::optional<VaultItem>> ServerVaultRepository::decryptFull(QString id)
{
    co_return co_await m_decryptor.decryptFull(std::move(id));
}

void ServerVaultRepository::clearDecrypted()
{
    // A plain call, not a coroutine: the decryptor's clearDecrypted has returned by the time this
    // does, with nothing to await.
    m_decryptor.clearDecrypted();
}

QCoro::Task<VaultItem> ServerVaultRepository::createItem(VaultItem item)
{
    // The caller should go on with the returned item, as the one passed in has been moved away.
    co_return co_await m_writer.createItem(std::move(item));
}

QCoro::Task<void> ServerVaultRepository::saveItem(VaultItem item)
{
    co_await m_writer.saveItem(std::move(item));
}

QCoro::Task<void> ServerVaultRepository::softDeleteItem(QString id)
{
    co_await m_writer.softDeleteItem(std::move(id));
}

QCoro::Task<void> ServerVaultRepository::restoreItem(QString id)
{
    co_await m_writer.restoreItem(std::move(id));
}

QCoro::Task<void> ServerVaultRepository::permanentDeleteItem(QString id)
{
    co_await m_writer.permanentDeleteItem(std::move(id));
}

QCoro::Task<void> ServerVaultRepository::bulkSoftDelete(QStringList ids)
{
    co_await m_writer.bulkSoftDelete(std::move(ids));
}

QCoro::Task<void> ServerVaultRepository::bulkPermanentDelete(QStringList ids)
{
    co_await m_writer.bulkPermanentDelete(std::move(ids));
}

QCoro::Task<VaultFolder> ServerVaultRepository::createFolder(QString name)
{
    co_return co_await m_writer.createFolder(std::move(name));
}

QCoro::Task<void> ServerVaultRepository::renameFolder(QString id, QString name)
{
    co_await m_writer.renameFolder(std::move(id), std::move(name));
}

QCoro::Task<void> ServerVaultRepository::deleteFolder(QString id)
{
    co_await m_writer.deleteFolder(std::move(id));
}

QCoro::Task<void> ServerVaultRepository::deleteCollection(QString organizationId, QString collectionId)
{
    // Both ids are QString, so swapped arguments would still compile; the organization comes
    // first.
    co_await m_writer.deleteCollection(std::move(organizationId), std::move(collectionId));
}

QCoro::Task<void> ServerVaultRepository::uploadAttachment(QString itemId, QByteArray bytes, QString fileName)
{
    co_await m_writer.uploadAttachment(std::move(itemId), std::move(bytes), std::move(fileName));
}

QCoro::Task<QByteArray> ServerVaultRepository::downloadAndDecryptAttachment(AttachmentItem attachment, QString itemId)
{
    co_return co_await m_writer.downloadAndDecryptAttachment(std::move(attachment), std::move(itemId));
}

QCoro::Task<void> ServerVaultRepository::deleteAttachment(QString attachmentId, QString itemId)
{
    // The attachment's id comes first here, while uploadAttachment takes the item's id first; the
    // compiler cannot tell the two apart.
    co_await m_writer.deleteAttachment(std::move(attachmentId), std::move(itemId));
}

QCoro::Task<QList<RefusedWrite>> ServerVaultRepository::refusedWrites()
{
    co_return co_await m_sync.refusedWrites();
}

QCoro::Task<void> ServerVaultRepository::keepRefusedAsNew(qint64 id)
{
    // The number identifies a refused write, unlike the text ids that name items elsewhere in this
    // class.
    co_await m_sync.keepRefusedAsNew(id);
}

QCoro::Task<void> ServerVaultRepository::discardRefused(qint64 id)
{
    co_await m_sync.discardRefused(id);
}
