// New items whose creation the server may have carried out without its answer reaching us.

#include "features/vault/data/vault_repository.h"

#include "core/errors.h"
#include "core/storage/vault_cache_service.h"
#include "features/vault/data/json_fields.h"
#include "features/vault/data/refused_writes.h"
#include "features/vault/data/saved_cipher_copy.h"

#include <QJsonDocument>
#include <QSet>
#include <QUuid>

namespace {

const QString kCreate = QStringLiteral("create");

QString nameOf(const QJsonObject &cipher)
{
    return (cipher.contains("name") ? cipher.value("name") : cipher.value("Name")).toString();
}

} // namespace

bool VaultRepository::isUnconfirmed(const QString &id)
{
    return id.startsWith(QLatin1String("unconfirmed-"));
}

QCoro::Task<VaultItem> VaultRepository::keepUnconfirmedCreate(QByteArray record)
{
    // Sending it again could make a second item; the next sync looks for it in the server's list
    // instead, by its encrypted name, which no other item shares.
    const QString id = QStringLiteral("unconfirmed-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString now = isoUtcText(QDateTime::currentDateTimeUtc());
    const QJsonObject listed{
        {"id", id}, {"revisionDate", now}, {"creationDate", now}, {"deletedDate", QJsonValue::Null}};
    const CipherItemRaw raw = CipherItemRaw::fromJson(
        savedCipherCopy({}, QJsonDocument::fromJson(record).object(), listed));
    QCoro::Task<std::optional<VaultItem>> decrypted = decryptCipher(raw);
    const std::optional<VaultItem> item = co_await decrypted;
    if (!item)
        throw CodedException(QStringLiteral("cipher_decrypt_failed"));
    QCoro::Task<void> queued = m_cache.enqueueWrite(id, record, kCreate);
    co_await queued;
    QCoro::Task<void> kept = keepInOfflineCopy(id, record, listed);
    co_await kept;
    co_return *item;
}

QCoro::Task<void> VaultRepository::replaceUnconfirmedCreate(QString id, QByteArray record)
{
    QCoro::Task<QList<QueuedWrite>> loading = m_cache.loadWriteQueue();
    const QList<QueuedWrite> queued = co_await loading;
    for (const QueuedWrite &write : queued) {
        if (write.cipherId == id && write.action == kCreate) {
            QCoro::Task<void> removed = m_cache.removeQueuedWrite(write.id);
            co_await removed;
        }
    }
    QCoro::Task<void> queuing = m_cache.enqueueWrite(id, record, kCreate);
    co_await queuing;
}

QCoro::Task<void> VaultRepository::settleUnconfirmedCreates(QList<CipherItemRaw> listed)
{
    QCoro::Task<QList<QueuedWrite>> loading = m_cache.loadWriteQueue();
    const QList<QueuedWrite> queued = co_await loading;
    QSet<QString> names;
    bool namesRead = false;
    for (const QueuedWrite &write : queued) {
        if (write.action != kCreate)
            continue;
        if (!namesRead) {
            for (const CipherItemRaw &cipher : std::as_const(listed))
                names.insert(cipher.name);
            namesRead = true;
        }
        if (names.contains(nameOf(write.payload))) {
            // The server stored it: the answer lists it under its own id.
            QCoro::Task<void> removed = m_cache.removeQueuedWrite(write.id);
            co_await removed;
        } else {
            // Not stored: the user decides whether to create it after all.
            const QString action = refusedWriteAction(RefusedWrite::Reason::notSaved, 0);
            QCoro::Task<void> marked = m_cache.setQueuedWriteAction(write.id, action);
            co_await marked;
        }
    }
}
