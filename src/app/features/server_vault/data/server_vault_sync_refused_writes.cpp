// The queued writes the server refused, as the user sees and settles them.

#include "features/server_vault/data/server_vault_sync.h"

#include "core/errors.h"
#include "features/server_vault/data/offline_store/vault_cache_service.h"
#include "features/server_vault/data/item_value_writer.h"
#include "features/server_vault/data/json_fields.h"
#include "features/server_vault/data/refused_writes.h"
#include "features/server_vault/data/vault_api_client.h"
#include "features/server_vault/data/write_answer.h"
#include "features/vault/domain/vault_logging.h"

#include <QJsonDocument>

#include <algorithm>

QCoro::Task<QList<RefusedWrite>> ServerVaultSync::refusedWrites()
{
    const VaultAccount account = co_await m_api.requireAccount();
    QCoro::Task<QList<QueuedWrite>> loading = m_cache.loadWriteQueue(account.owner);
    const QList<QueuedWrite> queued = co_await loading;
    QList<RefusedWrite> refused;
    for (const QueuedWrite &write : queued) {
        const auto refusal = refusalOf(write.action);
        if (!refusal)
            continue;
        RefusedWrite entry{write.id, write.cipherId, {}, refusal->first, refusal->second};
        try {
            // The record's values are under the key it was written with: its own, its
            // organisation's or the user's.
            const std::optional<QString> org = JsonFields(write.payload, false).optText("organizationId");
            ItemValueWriter reader(m_crypto, org, write.payload);
            const QString name = write.payload.value(QLatin1String("name")).toString();
            QCoro::Task<std::optional<QString>> decrypting = reader.decrypt(name);
            entry.itemName = (co_await decrypting).value_or(QString());
        } catch (const std::exception &) {
            // Listed without a name: the user can still keep or drop it.
        }
        refused.append(entry);
    }
    co_return refused;
}

QCoro::Task<void> ServerVaultSync::keepRefusedAsNew(qint64 id)
{
    const VaultAccount account = co_await m_api.requireAccount();
    QCoro::Task<QList<QueuedWrite>> loading = m_cache.loadWriteQueue(account.owner);
    const QList<QueuedWrite> queued = co_await loading;
    const auto write = std::find_if(queued.cbegin(), queued.cend(), [id](const QueuedWrite &w) { return w.id == id; });
    if (write == queued.cend() || !refusalOf(write->action))
        co_return;
    // The user's version as it was saved, values as encrypted then, as an item of its own.
    QJsonObject record = write->payload;
    record.remove(QStringLiteral("lastKnownRevisionDate"));
    const QByteArray body = QJsonDocument(record).toJson(QJsonDocument::Compact);
    QCoro::Task<HttpResponse> sent = m_api.callApi(account.token, "POST", QStringLiteral("/api/ciphers"), body);
    const HttpResponse response = co_await sent;
    // A network's sign-in page is no new item: the user's version stays until the server has it.
    if (!WriteAnswer::isServers(response, WriteAnswer::Change::Create)) {
        qCWarning(lcVaultRepo).noquote() << "keep as new: the answer is not the server's; the change stays";
        throw CodedException(WriteAnswer::kUnrecognisedCode);
    }
    QCoro::Task<void> removed = m_cache.removeQueuedWrite(account.owner, id);
    co_await removed;
}

QCoro::Task<void> ServerVaultSync::discardRefused(qint64 id)
{
    const VaultAccount account = co_await m_api.requireAccount();
    QCoro::Task<QList<QueuedWrite>> loading = m_cache.loadWriteQueue(account.owner);
    const QList<QueuedWrite> queued = co_await loading;
    for (const QueuedWrite &write : queued) {
        if (write.id == id && refusalOf(write.action)) {
            QCoro::Task<void> removed = m_cache.removeQueuedWrite(account.owner, id);
            co_await removed;
        }
    }
}
