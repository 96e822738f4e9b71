// The item writer's changes of the offline store, each one row (or, for a folder or collection
// removed, the items that name it), so that an offline start shows the vault as this device last
// changed it.

#include "features/server_vault/data/vault_item_writer.h"

#include "core/errors.h"
#include "features/server_vault/data/offline_store/vault_cache_service.h"
#include "features/server_vault/data/json_fields.h"
#include "features/server_vault/data/saved_cipher_copy.h"
#include "features/vault/domain/vault_logging.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// The id as text, whatever JSON type the row holds: a number 7 and the string "7" compare equal,
// and null or a missing value gives empty text.
QString idOf(const QJsonValue &value)
{
    return value.toVariant().toString();
}

} // namespace

// Runs `edit` on one row and logs a std::exception instead of passing it on, so the caller carries
// on as if the row had been written. `what` only names the caller in the log.
QCoro::Task<void> VaultItemWriter::editOfflineRow(const char *what, CacheOwner owner, StoredRowKind kind, QString id,
                                                  VaultCacheService::RowEdit edit)
{
    try {
        QCoro::Task<void> edited = m_cache.editRow(owner, kind, id, std::move(edit));
        co_await edited;
    } catch (const std::exception &e) {
        // The next sync writes the row anew; until then the older value is what there is.
        qCWarning(lcVaultRepo).noquote() << what << "failed:" << displayTextOf(e);
    }
}

QCoro::Task<void> VaultItemWriter::patchSyncCacheCiphers(CacheOwner owner, QStringList ids,
                                                         std::optional<QString> deletedDate)
{
    // One edit per id, each with its own catch: a row that fails does not keep the later ids from
    // being patched.
    for (const QString &id : std::as_const(ids)) {
        QCoro::Task<void> edited = editOfflineRow(
            "patchSyncCacheCiphers", owner, StoredRowKind::Item, id,
            [deletedDate](const std::optional<QJsonObject> &before) -> std::optional<QJsonObject> {
                // With no row there is nothing to patch; going on would make an item of nothing
                // but a date.
                if (!before)
                    return std::nullopt;
                QJsonObject item = *before;
                // A row may hold the PascalCase spelling. Left in place, it would stand beside the
                // new value with the old one, such as DeletedDate null next to a deletedDate just
                // set.
                item.remove(QStringLiteral("DeletedDate"));
                item.insert(QStringLiteral("deletedDate"),
                            deletedDate ? QJsonValue(*deletedDate) : QJsonValue(QJsonValue::Null));
                return item;
            });
        co_await edited;
    }
}

// Merges the record sent and the answer into the item's row. For an unconfirmed create, `answer`
// is the made-up id and dates from keepUnconfirmedCreate, not a server's reply.
QCoro::Task<void> VaultItemWriter::keepInOfflineCopy(CacheOwner owner, QString id, QByteArray record,
                                                     QJsonObject answer)
{
    const QJsonObject sent = QJsonDocument::fromJson(record).object();
    QCoro::Task<void> edited = editOfflineRow(
        "keepInOfflineCopy", owner, StoredRowKind::Item, id,
        [sent, answer](const std::optional<QJsonObject> &before) -> std::optional<QJsonObject> {
            // A missing row starts from an empty object, so a new item gets its row here, unlike
            // in patchSyncCacheCiphers.
            return savedCipherCopy(before.value_or(QJsonObject()), sent, answer);
        });
    co_await edited;
}

QCoro::Task<void> VaultItemWriter::removeFromSyncCache(CacheOwner owner, QStringList ids)
{
    if (ids.isEmpty())
        co_return;
    try {
        // The ids go in a single call, so a failure is logged once for the whole list.
        QCoro::Task<void> removed = m_cache.removeRows(owner, StoredRowKind::Item, ids);
        co_await removed;
    } catch (const std::exception &e) {
        qCWarning(lcVaultRepo).noquote() << "removeFromSyncCache failed:" << displayTextOf(e);
    }
}

// No sent record is merged for a folder: the id and the new values come from the answer alone, in
// either spelling of "id".
QCoro::Task<void> VaultItemWriter::keepFolderInOfflineCopy(CacheOwner owner, QJsonObject answer)
{
    const QString id = idOf(answer.contains("Id") ? answer.value("Id") : answer.value("id"));
    QCoro::Task<void> edited = editOfflineRow(
        "keepFolderInOfflineCopy", owner, StoredRowKind::Folder, id,
        [answer](const std::optional<QJsonObject> &before) -> std::optional<QJsonObject> {
            return savedCipherCopy(before.value_or(QJsonObject()), {}, answer);
        });
    co_await edited;
}

// The row goes first, and both steps share one try: if its removal throws, the items keep naming
// the folder or collection. A kind other than Folder is handled as a collection.
QCoro::Task<void> VaultItemWriter::removeListedFromOfflineCopy(CacheOwner owner, StoredRowKind kind, QString id)
{
    try {
        QCoro::Task<void> removed = m_cache.removeRows(owner, kind, {id});
        co_await removed;
        // The items that name it no longer do: one pass over the item rows, on the cache's thread.
        const bool folder = kind == StoredRowKind::Folder;
        QCoro::Task<void> cleared = m_cache.editRows(
            owner, StoredRowKind::Item,
            [folder, id](const std::optional<QJsonObject> &before) -> std::optional<QJsonObject> {
                QJsonObject item = before.value_or(QJsonObject());
                bool changed = false;
                if (folder) {
                    for (const char *key : {"FolderId", "folderId"}) {
                        // `contains` comes first because a missing key reads as empty text, which
                        // would match an empty id and add the key.
                        if (item.contains(key) && idOf(item.value(key)) == id) {
                            item.insert(key, QJsonValue::Null);
                            changed = true;
                        }
                    }
                } else {
                    for (const char *key : {"CollectionIds", "collectionIds"}) {
                        // Skipping an absent or null list keeps the insert below from adding an
                        // empty one.
                        if (!item.value(key).isArray())
                            continue;
                        QJsonArray kept;
                        for (const QJsonValue &c : item.value(key).toArray())
                            if (idOf(c) != id)
                                kept.append(c);
                        // Compared before the insert, which would make both sizes equal. Removing
                        // "a" from ["a","b","a"] keeps ["b"]: 1 against 3, so the item changed.
                        changed = changed || kept.size() != item.value(key).toArray().size();
                        item.insert(key, kept);
                    }
                }
                return changed ? std::optional(item) : std::nullopt;
            });
        co_await cleared;
    } catch (const std::exception &e) {
        qCWarning(lcVaultRepo).noquote() << "removeListedFromOfflineCopy failed:" << displayTextOf(e);
    }
}
