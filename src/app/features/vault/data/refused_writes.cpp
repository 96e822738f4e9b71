/*
 * Turns a server's refusal of a queued change into an action text stored with the entry, reads
 * that text back, and carries out what the user decides about it. The text has the form prefix,
 * reason, status, and its prefix is what sets refused entries apart from those still to be sent.
 * Listing, keeping and discarding each load the queue afresh and act only on entries whose action
 * parses as a refusal.
 */
#include "features/vault/data/refused_writes.h"

#include "core/storage/vault_cache_service.h"
#include "features/vault/data/item_value_writer.h"
#include "features/vault/data/json_fields.h"
#include "features/vault/data/vault_repository.h"

#include <QJsonDocument>

#include <algorithm>

namespace {

const QString kPrefix = QStringLiteral("refused:");

// These names are stored in the queue and compared again by refusalOf(), so renaming one makes
// entries already written read back as plain "refused".
const char *reasonName(RefusedWrite::Reason reason)
{
    switch (reason) {
    case RefusedWrite::Reason::outOfDate: return "outOfDate";
    case RefusedWrite::Reason::notFound: return "notFound";
    case RefusedWrite::Reason::notSaved: return "notSaved";
    case RefusedWrite::Reason::refused: break;
    }
    return "refused";
}

} // namespace

QString refusedWriteAction(const HttpException &refusal)
{
    // Stays the answer for every other case, including a 400 whose body lacks the phrase looked
    // for below.
    RefusedWrite::Reason reason = RefusedWrite::Reason::refused;
    // Standard servers refuse an update made on an older revision with 400 and a message that
    // says the item is out of date.
    if (refusal.status() == 400 && refusal.body().contains("out of date"))
        reason = RefusedWrite::Reason::outOfDate;
    else if (refusal.status() == 404)
        reason = RefusedWrite::Reason::notFound;
    return refusedWriteAction(reason, refusal.status());
}

QString refusedWriteAction(RefusedWrite::Reason reason, int status)
{
    // A 404 refusal, for example, is stored as "refused:notFound:404".
    return kPrefix + QLatin1String(reasonName(reason)) + QLatin1Char(':') + QString::number(status);
}

// Gives nullopt for ordinary actions such as "update". Otherwise the text after the prefix is
// split, so "notFound:404" gives notFound and 404. An unknown reason name falls back to refused,
// and a missing or unreadable status becomes 0.
std::optional<std::pair<RefusedWrite::Reason, int>> refusalOf(const QString &action)
{
    if (!action.startsWith(kPrefix))
        return std::nullopt;
    const QStringList parts = action.mid(kPrefix.size()).split(QLatin1Char(':'));
    RefusedWrite::Reason reason = RefusedWrite::Reason::refused;
    for (const RefusedWrite::Reason r :
         {RefusedWrite::Reason::outOfDate, RefusedWrite::Reason::notFound, RefusedWrite::Reason::notSaved}) {
        if (parts.value(0) == QLatin1String(reasonName(r)))
            reason = r;
    }
    return std::pair(reason, parts.value(1).toInt());
}

QCoro::Task<QList<RefusedWrite>> VaultRepository::refusedWrites()
{
    // The token itself is not used; awaiting it first means that a failure to get one ends the
    // call before the queue is read.
    co_await requireToken();
    QCoro::Task<QList<QueuedWrite>> loading = m_cache.loadWriteQueue();
    const QList<QueuedWrite> queued = co_await loading;
    QList<RefusedWrite> refused;
    for (const QueuedWrite &write : queued) {
        const auto refusal = refusalOf(write.action);
        if (!refusal)
            continue;
        RefusedWrite entry{write.id, write.cipherId, {}, refusal->first, refusal->second};
        // Inside the try because optText() throws when organizationId is not a text; one malformed
        // record then costs only its own name, not the whole list.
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

QCoro::Task<void> VaultRepository::keepRefusedAsNew(qint64 id)
{
    const QString token = co_await requireToken();
    QCoro::Task<QList<QueuedWrite>> loading = m_cache.loadWriteQueue();
    const QList<QueuedWrite> queued = co_await loading;
    const auto write = std::find_if(queued.cbegin(), queued.cend(), [id](const QueuedWrite &w) { return w.id == id; });
    // An id that is gone, or whose entry is no longer a refusal, is passed over without an error.
    if (write == queued.cend() || !refusalOf(write->action))
        co_return;
    // The user's version as it was saved, values as encrypted then, as an item of its own.
    QJsonObject record = write->payload;
    // The record is posted as a new item, so it must not name a revision of the old one.
    record.remove(QStringLiteral("lastKnownRevisionDate"));
    const QByteArray body = QJsonDocument(record).toJson(QJsonDocument::Compact);
    QCoro::Task<HttpResponse> sent = callApi(token, "POST", QStringLiteral("/api/ciphers"), body);
    // The request is awaited before the entry is removed: if it throws, the removal is skipped and
    // the user's version stays in the queue.
    co_await sent;
    QCoro::Task<void> removed = m_cache.removeQueuedWrite(id);
    co_await removed;
}

QCoro::Task<void> VaultRepository::discardRefused(qint64 id)
{
    co_await requireToken();
    QCoro::Task<QList<QueuedWrite>> loading = m_cache.loadWriteQueue();
    const QList<QueuedWrite> queued = co_await loading;
    for (const QueuedWrite &write : queued) {
        // Checking the refusal as well as the id keeps a change that still waits to be sent from
        // being dropped. The loop runs over a list loaded beforehand, so removing the entry does
        // not disturb it.
        if (write.id == id && refusalOf(write.action)) {
            QCoro::Task<void> removed = m_cache.removeQueuedWrite(id);
            co_await removed;
        }
    }
}
