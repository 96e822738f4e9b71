// New items whose creation the server may have carried out without its answer reaching us.

#include "features/server_vault/data/vault_item_writer.h"

#include "core/errors.h"
#include "features/server_vault/data/offline_store/vault_cache_service.h"
#include "features/server_vault/data/json_fields.h"
#include "features/server_vault/data/vault_decryptor.h"
#include "features/server_vault/data/refused_writes.h"
#include "features/server_vault/data/saved_cipher_copy.h"
#include "platform/clock/clock.h"

#include <QJsonDocument>
#include <QSet>
#include <QUuid>

namespace {

const QString kCreate = QStringLiteral("create");

} // namespace

bool VaultItemWriter::isUnconfirmed(const QString &id)
{
    return id.startsWith(QLatin1String("unconfirmed-"));
}

QCoro::Task<VaultItem> VaultItemWriter::keepUnconfirmedCreate(CacheOwner owner, QByteArray record)
{
    // Sending it again could make a second item; the next sync looks for it in the server's list
    // instead, by its encrypted name, which no other item shares.
    const QString id = QStringLiteral("unconfirmed-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString now = isoUtcText(m_clock.now());
    const QJsonObject listed{
        {"id", id}, {"revisionDate", now}, {"creationDate", now}, {"deletedDate", QJsonValue::Null}};
    const CipherItemRaw raw = CipherItemRaw::fromJson(
        savedCipherCopy({}, QJsonDocument::fromJson(record).object(), listed));
    QCoro::Task<std::optional<VaultItem>> decrypted = m_decryptor.decryptCipher(raw);
    const std::optional<VaultItem> item = co_await decrypted;
    if (!item)
        throw CodedException(QStringLiteral("cipher_decrypt_failed"));
    QCoro::Task<void> queued = m_cache.enqueueWrite(owner, id, record, kCreate, record);
    co_await queued;
    QCoro::Task<void> kept = keepInOfflineCopy(owner, id, record, listed);
    co_await kept;
    co_return *item;
}

QCoro::Task<void> VaultItemWriter::replaceUnconfirmedCreate(CacheOwner owner, QString id, QByteArray record)
{
    // The row keeps its first record, which the next sync looks for; the edit goes beside it.
    QCoro::Task<void> queuing = m_cache.enqueueWrite(owner, id, record, kCreate);
    co_await queuing;
}
