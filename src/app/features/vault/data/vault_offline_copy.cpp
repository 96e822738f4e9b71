// The item writer's edits of the cached sync answer, so that an offline start shows the vault as
// this device last changed it.

#include "features/vault/data/vault_item_writer.h"

#include "core/errors.h"
#include "core/storage/vault_cache_service.h"
#include "features/vault/data/json_fields.h"
#include "features/vault/data/saved_cipher_copy.h"
#include "features/vault/domain/vault_logging.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

// Loads the cached answer, lets change edit its list of ciphers in place, and saves the whole text
// again. Without a cached answer nothing happens. A failure while parsing, editing or saving is
// logged and goes no further, so the change already made does not count as failed.
QCoro::Task<void> VaultItemWriter::editCachedCiphers(const char *what, std::function<void(QJsonArray &)> change)
{
    const std::optional<QString> text = co_await m_cache.loadRawSync();
    if (!text)
        co_return;
    try {
        const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8());
        if (!doc.isObject())
            throw JsonTypeError(QStringLiteral("cached answer is not a JSON object"));
        QJsonObject root = doc.object();
        // The spelling found is used again for writing back, so the answer never ends up with two
        // lists.
        const QString key = root.value("Ciphers").isArray() ? QStringLiteral("Ciphers") : QStringLiteral("ciphers");
        if (!root.value(key).isArray())
            co_return;
        QJsonArray ciphers = root.value(key).toArray();
        change(ciphers);
        root.insert(key, ciphers);
        const QString json = QString::fromUtf8(QJsonDocument(root).toJson(QJsonDocument::Compact));
        QCoro::Task<void> saved = m_cache.saveRawSync(json);
        co_await saved;
    } catch (const std::exception &e) {
        qCWarning(lcVaultRepo).noquote() << what << "failed:" << displayTextOf(e);
    }
}

namespace {

// An entry that is no object throws, which ends the whole edit before anything is saved. A missing
// id gives an empty string, which the patch and the removal treat as no match.
QString cachedCipherId(const QJsonValue &element)
{
    if (!element.isObject())
        throw JsonTypeError(QStringLiteral("cached item is not a JSON object"));
    const QJsonObject o = element.toObject();
    return (o.contains("Id") ? o.value("Id") : o.value("id")).toString();
}

} // namespace

QCoro::Task<void> VaultItemWriter::patchSyncCacheCiphers(QStringList ids, std::optional<QString> deletedDate)
{
    if (ids.isEmpty())
        co_return;
    const QSet<QString> set(ids.cbegin(), ids.cend());
    const std::function<void(QJsonArray &)> patch = [&](QJsonArray &ciphers) {
        for (QJsonValueRef v : ciphers) {
            const QString id = cachedCipherId(v);
            if (id.isEmpty() || !set.contains(id))
                continue;
            QJsonObject o = v.toObject();
            // Keeps the spelling already in the entry. A restore writes null instead of taking the
            // key out.
            o.insert(o.contains("DeletedDate") ? "DeletedDate" : "deletedDate",
                     deletedDate ? QJsonValue(*deletedDate) : QJsonValue(QJsonValue::Null));
            // toObject gave a copy, so the edit reaches the array only through this assignment.
            v = o;
        }
    };
    QCoro::Task<void> edited = editCachedCiphers("_patchSyncCacheCiphers", patch);
    co_await edited;
}

QCoro::Task<void> VaultItemWriter::keepInOfflineCopy(QString id, QByteArray record, QJsonObject answer)
{
    const QJsonObject sent = QJsonDocument::fromJson(record).object();
    // Captures by reference, which holds because this coroutine waits for the edit and its frame
    // lives until then.
    const std::function<void(QJsonArray &)> keep = [&](QJsonArray &ciphers) {
        for (QJsonValueRef v : ciphers) {
            if (cachedCipherId(v) == id) {
                v = savedCipherCopy(v.toObject(), sent, answer);
                return;
            }
        }
        // Reached only when no entry has this id, as with a newly created item.
        ciphers.append(savedCipherCopy({}, sent, answer));
    };
    QCoro::Task<void> edited = editCachedCiphers("keepInOfflineCopy", keep);
    co_await edited;
}

QCoro::Task<void> VaultItemWriter::removeFromSyncCache(QStringList ids)
{
    if (ids.isEmpty())
        co_return;
    const QSet<QString> set(ids.cbegin(), ids.cend());
    const std::function<void(QJsonArray &)> remove = [&](QJsonArray &ciphers) {
        QJsonArray kept;
        for (const QJsonValue &v : ciphers) {
            const QString id = cachedCipherId(v);
            // Entries without an id are kept, since nothing shows that they were meant. From a, b
            // and c, removing b leaves a and c in order.
            if (id.isEmpty() || !set.contains(id))
                kept.append(v);
        }
        ciphers = kept;
    };
    QCoro::Task<void> edited = editCachedCiphers("_removeFromSyncCache", remove);
    co_await edited;
}
