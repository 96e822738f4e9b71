// Changes that went out but whose answer never came back, settled against the server's items:
// the cipher strings of a record are made with a fresh random IV each time, so an item that
// holds every cipher string a record sent was stored from that record and from nothing else.

#include "features/server_vault/data/server_vault_sync.h"

#include "features/server_vault/data/edited_create_match.h"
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
        const QSet<QString> record = cipherStringsOf(write.sentJson);
        Settlement settlement{write.id, Outcome::NotDelivered, {}};
        const StoredRow *found = nullptr;
        if (write.action == QLatin1String("create")) {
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
                   row && holds(cipherStringsOf(row->json), record)) {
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

// On a worker: for each create of the earlier form that no cipher string found, the items that
// share values with its edit, by its index in `sent`.
QHash<qsizetype, QList<EditedCreateMatch::Candidate>> matchByValues(const QList<QueuedWrite> &sent,
                                                                    const QList<Settlement> &settlements,
                                                                    const CachedAnswerRows &answer,
                                                                    const QSet<qint64> &editedInPlace,
                                                                    const VaultDecryptKeys &keys)
{
    QSet<QString> taken;
    for (const Settlement &settlement : settlements)
        if (settlement.outcome != Outcome::NotDelivered)
            taken.insert(settlement.item.id);
    QHash<qsizetype, QList<EditedCreateMatch::Candidate>> found;
    for (qsizetype i = 0; i < sent.size(); ++i) {
        if (settlements.at(i).outcome != Outcome::NotDelivered || !editedInPlace.contains(sent.at(i).id))
            continue;
        const QList<EditedCreateMatch::Candidate> candidates = EditedCreateMatch::candidatesFor(sent.at(i).payloadJson,
                                                                                                answer, taken, keys);
        if (!candidates.isEmpty())
            found.insert(i, candidates);
    }
    return found;
}

struct Settled
{
    QList<Settlement> settlements;
    QList<SentChangeSettlement::Fate> fates;
    QHash<qsizetype, QList<EditedCreateMatch::Candidate>> byValues;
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

QCoro::Task<bool> ServerVaultSync::settleSentWrites(CacheOwner owner, CachedAnswerRows answer, quint64 deliveryMark)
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
        if ((create || write.action == QLatin1String("update")) && !write.sentJson.isEmpty())
            sent.append(write);
    }
    if (sent.isEmpty() && requests.isEmpty())
        co_return false;
    using SentChangeSettlement::Fate;
    // Only read when a create of the earlier form may need its values compared.
    std::optional<VaultDecryptKeys> keys;
    if (!editedInPlace.isEmpty())
        keys = m_crypto.exportDecryptKeys();
    QCoro::Task<Settled> settling = m_answerWorkers.run(
        [sent, requests, answer = std::move(answer), editedInPlace, keys = std::move(keys)] {
            const SentChangeSettlement::ServerState server(answer);
            Settled settled;
            for (const QueuedWrite &request : requests)
                settled.fates.append(server.fateOf(request));
            settled.settlements = settle(sent, answer, editedInPlace);
            if (keys)
                settled.byValues = matchByValues(sent, settled.settlements, answer, editedInPlace, *keys);
            return settled;
        });
    Settled settled = co_await settling;
    for (auto it = settled.byValues.cbegin(); it != settled.byValues.cend(); ++it) {
        // An item this device already held was not made by the lost create.
        QList<EditedCreateMatch::Candidate> unknown;
        for (const EditedCreateMatch::Candidate &candidate : it.value()) {
            QCoro::Task<std::optional<QByteArray>> reading = m_cache.readRow(owner, StoredRowKind::Item, candidate.id);
            if (!co_await reading)
                unknown.append(candidate);
        }
        const QString id = EditedCreateMatch::chosen(unknown);
        for (const EditedCreateMatch::Candidate &candidate : std::as_const(unknown)) {
            if (candidate.id == id) {
                settled.settlements[it.key()] = {
                    sent.at(it.key()).id, Outcome::DeliveredThenEdited, {candidate.id, candidate.revision}};
                break;
            }
        }
    }
    const QList<Settlement> &settlements = settled.settlements;
    const QList<Fate> &fates = settled.fates;
    bool toSend = false;
    for (qsizetype i = 0; i < requests.size(); ++i) {
        const QueuedWrite &request = requests.at(i);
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
