// Changes that went out but whose answer never came back, settled against the server's items:
// the cipher strings of a record are made with a fresh random IV each time, so an item that
// holds every cipher string a create sent was stored from that record and from nothing else; an
// update is done only where the server's item carries every value its record sent.

#include "features/server_vault/data/server_vault_sync.h"

#include "features/server_vault/data/offline_store/vault_cache_service.h"
#include "features/server_vault/data/outbox_delivery.h"
#include "features/server_vault/data/refused_writes.h"
#include "features/server_vault/data/sent_change_settlement.h"
#include "features/vault/domain/vault_logging.h"
#include "foundation/worker/worker_runner.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

namespace {

using SentChangeSettlement::cipherStringsOf;

struct ServerItem
{
    QString id;
    QString revision;
};

enum class Outcome { Delivered, DeliveredThenEdited, NotDelivered };

struct Settlement
{
    qint64 writeId = 0;
    Outcome outcome = Outcome::NotDelivered;
    ServerItem item;
};

// On a worker: the server's item that each sent record made, if any. `editedInPlace`: creates
// kept in the form before the outbox, whose row holds the last edit in place of the record that
// was sent. Their item on the server still holds the values the edits left as they were, cipher
// string for cipher string, and no other item holds any of them.
QList<Settlement> settle(const QList<QueuedWrite> &sent, const CachedAnswerRows &answer,
                         const QSet<qint64> &editedInPlace)
{
    QList<Settlement> result;
    QHash<QString, const StoredRow *> byId;
    for (const StoredRow &row : answer.rows)
        if (row.kind == StoredRowKind::Item)
            byId.insert(row.id, &row);
    // Read once, and only when a create is to be looked for.
    QList<std::pair<const StoredRow *, QSet<QString>>> everyItem;
    const auto holds = [](const QSet<QString> &server, const QSet<QString> &record) {
        return !record.isEmpty() && record.size() <= server.size() && server.contains(record);
    };
    for (const QueuedWrite &write : sent) {
        Settlement settlement{write.id, Outcome::NotDelivered, {}};
        const StoredRow *found = nullptr;
        if (write.action == QLatin1String("create")) {
            const QSet<QString> record = cipherStringsOf(write.sentJson);
            if (everyItem.isEmpty()) {
                for (const StoredRow &row : answer.rows)
                    if (row.kind == StoredRowKind::Item)
                        everyItem.append({&row, cipherStringsOf(row.json)});
            }
            for (const auto &[row, strings] : std::as_const(everyItem)) {
                if (holds(strings, record)) {
                    found = row;
                    break;
                }
            }
            if (!found && editedInPlace.contains(write.id)) {
                for (const auto &[row, strings] : std::as_const(everyItem)) {
                    if (strings.intersects(record)) {
                        found = row;
                        settlement.outcome = Outcome::DeliveredThenEdited;
                        break;
                    }
                }
            }
        } else if (const StoredRow *row = byId.value(write.cipherId);
                   row
                   && SentChangeSettlement::itemCarries(QJsonDocument::fromJson(row->json).object(),
                                                        QJsonDocument::fromJson(write.sentJson).object())) {
            found = row;
        }
        if (found) {
            settlement.item = {found->id, found->revision};
            if (settlement.outcome != Outcome::DeliveredThenEdited)
                settlement.outcome = write.payloadJson == write.sentJson ? Outcome::Delivered
                                                                         : Outcome::DeliveredThenEdited;
        }
        result.append(settlement);
    }
    return result;
}

struct Settled
{
    QList<Settlement> settlements;
    QList<SentChangeSettlement::Fate> fates;
};

// The later edit, as an update of the server's item at its revision.
QByteArray updateRecord(const QByteArray &payloadJson, const QString &revision)
{
    QJsonObject record = QJsonDocument::fromJson(payloadJson).object();
    record.remove(QStringLiteral("id"));
    if (!revision.isEmpty())
        record.insert(QStringLiteral("lastKnownRevisionDate"), revision);
    return QJsonDocument(record).toJson(QJsonDocument::Compact);
}

} // namespace

QCoro::Task<bool> ServerVaultSync::settleSentWrites(CacheOwner owner, CachedAnswerRows answer,
                                                    SyncResponse::Lists present, quint64 deliveryMark)
{
    QCoro::Task<QList<QueuedWrite>> loading = m_cache.loadWriteQueue(owner);
    const QList<QueuedWrite> queued = co_await loading;
    QList<QueuedWrite> sent;
    QList<QueuedWrite> requests;
    QSet<qint64> editedInPlace;
    for (QueuedWrite write : queued) {
        // Still out, or out after the answer was asked for: the answer may not show it yet.
        if (!m_delivery.maySettle(owner, write.seq, deliveryMark))
            continue;
        if (OutboxDelivery::isRequest(write.action)) {
            if (!write.sentJson.isEmpty())
                requests.append(write);
            continue;
        }
        const bool create = write.action == QLatin1String("create");
        // Creates kept before the first record was stored apart look for their record as it is.
        if (create && write.sentJson.isEmpty()) {
            write.sentJson = write.payloadJson;
            editedInPlace.insert(write.id);
        }
        // Without the item list the answer shows nothing of them: they wait for the next one.
        if ((create || write.action == QLatin1String("update")) && !write.sentJson.isEmpty() && present.ciphers)
            sent.append(write);
    }
    if (sent.isEmpty() && requests.isEmpty())
        co_return false;
    using SentChangeSettlement::Fate;
    QCoro::Task<Settled> settling = m_answerWorkers.run(
        [sent, requests, answer = std::move(answer), present, editedInPlace] {
            const SentChangeSettlement::ServerState server(answer, present);
            Settled settled;
            for (const QueuedWrite &request : requests)
                settled.fates.append(server.fateOf(request));
            settled.settlements = settle(sent, answer, editedInPlace);
            return settled;
        });
    const Settled settled = co_await settling;
    const QList<Settlement> &settlements = settled.settlements;
    const QList<Fate> &fates = settled.fates;
    bool toSend = false;
    for (qsizetype i = 0; i < requests.size(); ++i) {
        const QueuedWrite &request = requests.at(i);
        // The answer showed nothing of it: it stays out, unanswered, for the next answer to settle.
        if (fates.at(i) == Fate::Untold)
            continue;
        // Whether done by the server or sent again, the item moved on from the revision the
        // changes behind it were built on.
        for (const QString &item : SentChangeSettlement::itemsChangedBy(request))
            m_delivery.forgetRevision(owner, item);
        if (fates.at(i) == Fate::NotDone) {
            // Sent again in its place in its lane's order, though its writer has gone.
            QJsonObject payload = request.payload;
            payload.insert(OutboxDelivery::kResendKey, true);
            QCoro::Task<bool> resending = m_cache.rewriteQueuedWrite(
                owner, request.id, request.seq, QJsonDocument(payload).toJson(QJsonDocument::Compact));
            co_await resending;
        } else {
            QCoro::Task<bool> removing = m_cache.removeQueuedWrite(owner, request.id, request.seq);
            co_await removing;
        }
        // The lane is free again: what waited behind it goes now.
        toSend = true;
        qCInfo(lcVaultRepo).noquote() << "unanswered" << request.action << "of" << request.cipherId << "settled:"
                                      << (fates.at(i) == Fate::Done      ? "done"
                                          : fates.at(i) == Fate::NotDone ? "not done, sent again"
                                                                         : "not known to this version, dropped");
    }
    for (qsizetype i = 0; i < sent.size(); ++i) {
        const QueuedWrite &write = sent.at(i);
        const Settlement &settlement = settlements.at(i);
        const bool create = write.action == QLatin1String("create");
        switch (settlement.outcome) {
        case Outcome::Delivered:
            // The server's item replaces the kept one at the merge.
            if (create) {
                QCoro::Task<void> unlisted = m_cache.removeRows(owner, StoredRowKind::Item, {write.cipherId});
                co_await unlisted;
            }
            // A change written over it since it was read stays, to go out next.
            co_await m_cache.removeQueuedWrite(owner, write.id, write.seq);
            // An edit queued behind it was built on the revision before it: it follows it instead.
            for (const QueuedWrite &later : queued) {
                if (later.cipherId != write.cipherId || later.seq <= write.seq)
                    continue;
                if (later.action == QLatin1String("update") && later.sentJson.isEmpty()) {
                    QCoro::Task<void> requeued = m_cache.requeueWrite(
                        owner, later.id, later.cipherId, updateRecord(later.payloadJson, settlement.item.revision));
                    co_await requeued;
                }
                break;
            }
            break;
        case Outcome::DeliveredThenEdited: {
            const QByteArray record = updateRecord(write.payloadJson, settlement.item.revision);
            QCoro::Task<void> requeued = m_cache.requeueWrite(owner, write.id, settlement.item.id, record);
            co_await requeued;
            if (create) {
                QCoro::Task<void> unlisted = m_cache.removeRows(owner, StoredRowKind::Item, {write.cipherId});
                co_await unlisted;
            }
            toSend = true;
            break;
        }
        case Outcome::NotDelivered:
            if (create) {
                // Not stored: the user decides whether to create it after all.
                const QString action = refusedWriteAction(RefusedWrite::Reason::NotSaved, 0);
                co_await m_cache.setQueuedWriteAction(owner, write.id, action);
            } else {
                // Never reached the server: it goes out as it was, or as written over since.
                QCoro::Task<void> requeued = m_cache.unmarkQueuedWriteSent(owner, write.id);
                co_await requeued;
                toSend = true;
            }
            break;
        }
        qCInfo(lcVaultRepo).noquote() << "sent change of" << write.cipherId << "settled:"
                                      << (settlement.outcome == Outcome::NotDelivered ? "not delivered" : "delivered");
    }
    co_return toSend;
}
