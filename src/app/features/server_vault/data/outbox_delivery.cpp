#include "features/server_vault/data/outbox_delivery.h"

#include "core/errors.h"
#include "core/network/http_client.h"
#include "core/network/http_exception.h"
#include "features/server_vault/data/refused_writes.h"
#include "features/server_vault/data/saved_cipher_copy.h"
#include "features/server_vault/data/sent_change_settlement.h"
#include "features/server_vault/data/vault_api_client.h"
#include "features/server_vault/data/write_answer.h"
#include "features/vault/domain/vault_logging.h"

#include <QFuture>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPromise>

#include <QCoroFuture>

#include <limits>

namespace {

const QByteArray kRevisionKey = QByteArrayLiteral("\"lastKnownRevisionDate\":");

// A waiting change whose failure may pass with time stays, and so do the changes after it: an
// edit reported saved must not be lost because the server was briefly unwell.
bool keepsQueuedWrite(const HttpException &e)
{
    if (e.kind() != HttpException::Kind::BadResponse)
        return true;
    const int status = e.status();
    return status < 400 || status >= 500 || status == 401 || status == 408 || status == 429;
}

// The record as queued, naming `revision` as the last one this device saw; the bytes around the
// value keep their order. The key stands outside every text value (their quotes are escaped), so
// its first unescaped appearance is the record's own.
QByteArray withRevision(const QByteArray &record, const QString &revision)
{
    const qsizetype at = record.indexOf(kRevisionKey);
    const qsizetype start = at < 0 ? -1 : at + kRevisionKey.size();
    if (start < 0 || start >= record.size() || record.at(start) != '"')
        return record;
    qsizetype end = start + 1;
    while (end < record.size() && record.at(end) != '"')
        end += record.at(end) == '\\' ? 2 : 1;
    if (end >= record.size())
        return record;
    const QByteArray value = QJsonDocument(QJsonArray{revision}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
    return record.left(start) + value + record.mid(end + 1);
}

QString revisionOf(const QJsonObject &answer)
{
    const QJsonValue date = answer.contains("RevisionDate") ? answer.value("RevisionDate")
                                                            : answer.value("revisionDate");
    return date.toString();
}

} // namespace

OutboxDelivery::OutboxDelivery(VaultApiClient &api, VaultCacheService &cache) : m_api(api), m_cache(cache) {}

QString OutboxDelivery::requestKey(const CacheOwner &owner, quint64 seq)
{
    return itemKey(owner, QString::number(seq));
}

void OutboxDelivery::requestGoes(const CacheOwner &owner, quint64 seq)
{
    m_unanswered.insert(requestKey(owner, seq), std::numeric_limits<quint64>::max());
}

void OutboxDelivery::requestEnded(const CacheOwner &owner, quint64 seq, bool answered)
{
    if (answered)
        m_unanswered.remove(requestKey(owner, seq));
    else
        m_unanswered.insert(requestKey(owner, seq), ++m_clock);
}

bool OutboxDelivery::maySettle(const CacheOwner &owner, quint64 seq, quint64 mark) const
{
    const auto ended = m_unanswered.constFind(requestKey(owner, seq));
    return ended == m_unanswered.cend() || *ended < mark;
}

QString OutboxDelivery::itemKey(const CacheOwner &owner, const QString &id)
{
    return owner.tag + QLatin1Char('\n') + QString::number(owner.signIn) + QLatin1Char('\n') + id;
}

QCoro::Task<std::optional<QString>> OutboxDelivery::currentRevision(HttpClient &client, VaultAccount account,
                                                                    QString id)
{
    HttpRequestOptions options;
    options.headers = VaultApiClient::authHeaders(account.token);
    const HttpResponse response = co_await client.get(QStringLiteral("/api/ciphers/") + id, options);
    // Only the server's own record of the item tells its revision.
    if (!WriteAnswer::isServers(response, WriteAnswer::Change::Update, id))
        co_return std::nullopt;
    const QString revision = revisionOf(QJsonDocument::fromJson(response.body).object());
    co_return revision.isEmpty() ? std::nullopt : std::optional(revision);
}

std::shared_ptr<OutboxDelivery::Lane> OutboxDelivery::joinLane(const CacheOwner &owner, const QString &cipherId)
{
    std::shared_ptr<Lane> &lane = m_lanes[itemKey(owner, cipherId)];
    if (!lane)
        lane = std::make_shared<Lane>();
    ++lane->users;
    return lane;
}

void OutboxDelivery::leaveLane(const QString &cipherId, const std::shared_ptr<Lane> &lane, bool entered)
{
    if (entered)
        release(*lane);
    if (--lane->users > 0)
        return;
    // The owner may have changed meanwhile: the lane is found by itself.
    for (auto it = m_lanes.begin(); it != m_lanes.end(); ++it) {
        if (it.value() == lane && it.key().endsWith(QLatin1Char('\n') + cipherId)) {
            m_lanes.erase(it);
            break;
        }
    }
}

QCoro::Task<void> OutboxDelivery::enter(std::shared_ptr<Lane> lane)
{
    if (!lane->busy) {
        lane->busy = true;
        co_return;
    }
    auto turn = std::make_shared<QPromise<void>>();
    turn->start();
    lane->waiting.push_back(turn);
    QFuture<void> ready = turn->future();
    co_await ready;
}

void OutboxDelivery::release(Lane &lane)
{
    // The lane stays busy: it passes straight to the next in line.
    if (lane.waiting.empty()) {
        lane.busy = false;
        return;
    }
    const std::shared_ptr<QPromise<void>> next = lane.waiting.front();
    lane.waiting.pop_front();
    next->finish();
}

bool OutboxDelivery::isRequest(const QString &action)
{
    return !refusalOf(action) && action != QLatin1String("update") && action != QLatin1String("delete")
           && action != QLatin1String("create");
}

std::optional<QueuedWrite> OutboxDelivery::head(const QList<QueuedWrite> &queue, const QString &cipherId)
{
    std::optional<QueuedWrite> first;
    for (const QueuedWrite &write : queue) {
        // Refused changes wait for the user, beside the lane.
        if (write.cipherId != cipherId || refusalOf(write.action))
            continue;
        if (!first || write.seq < first->seq)
            first = write;
    }
    return first;
}

std::optional<QueuedWrite> OutboxDelivery::sendable(const QList<QueuedWrite> &queue, const QString &cipherId)
{
    // A create or a change whose answer was lost waits for the next sync's answer, which tells
    // whether the server has it; the changes behind it wait with it.
    std::optional<QueuedWrite> write = head(queue, cipherId);
    if (!write || !write->sentJson.isEmpty() || write->action == QLatin1String("create"))
        return std::nullopt;
    return write;
}

QCoro::Task<OutboxDelivery::Outcome> OutboxDelivery::queueAndDeliver(VaultAccount account, QString cipherId,
                                                                     QByteArray record)
{
    QCoro::Task<Outcome> delivering = queueAndAwait(std::move(account), std::move(cipherId), QStringLiteral("update"),
                                                    std::move(record));
    co_return co_await delivering;
}

QCoro::Task<OutboxDelivery::Outcome> OutboxDelivery::deliverNow(VaultAccount account, Request request)
{
    const QJsonObject entry{{"method", QString::fromLatin1(request.method)},
                            {"path", request.path},
                            {"body", QString::fromUtf8(request.body)},
                            {"answer", int(request.answer)},
                            {"answeredId", request.answeredId},
                            {"dropUnanswered", !request.settledBySync}};
    QCoro::Task<Outcome> delivering = queueAndAwait(account, request.lane, request.kind,
                                                    QJsonDocument(entry).toJson(QJsonDocument::Compact));
    Outcome outcome = co_await delivering;
    if (outcome.result != Result::Kept)
        co_return outcome;
    // Its turn never came: an earlier change of its lane could not go now. Not kept for later.
    const QList<QueuedWrite> queue = co_await m_cache.loadWriteQueue(account.owner);
    for (const QueuedWrite &write : queue) {
        if (write.cipherId == request.lane && write.action == request.kind && write.sentJson.isEmpty()) {
            QCoro::Task<bool> removing = m_cache.removeQueuedWrite(account.owner, write.id, write.seq);
            co_await removing;
        }
    }
    if (outcome.foreign && !outcome.failure)
        outcome.failure = std::make_exception_ptr(CodedException(WriteAnswer::kUnrecognisedCode));
    else if (!outcome.failure)
        outcome.failure = waitingForSync();
    outcome.result = Result::Failed;
    co_return outcome;
}

QCoro::Task<OutboxDelivery::Outcome> OutboxDelivery::deliverAcross(VaultAccount account, QStringList items,
                                                                   Request request)
{
    QCoro::Task<Outcome> delivering = deliverAfter(
        account, std::move(items), [this, account, request](HttpClient &) { return deliverNow(account, request); });
    co_return co_await delivering;
}

QCoro::Task<OutboxDelivery::Outcome> OutboxDelivery::deliverAfter(VaultAccount account, QStringList items, Sender send)
{
    // Entered in one order by every writer of several lanes: two of them never wait for each other.
    items.removeDuplicates();
    std::sort(items.begin(), items.end());
    QList<std::shared_ptr<Lane>> held;
    qsizetype entered = 0;
    std::exception_ptr failure;
    // Why an item's earlier change keeps this one from going now.
    bool blocked = false;
    std::exception_ptr blockedBy;
    Outcome outcome;
    try {
        const std::shared_ptr<HttpClient> client = m_api.buildHttpClient();
        for (const QString &id : std::as_const(items)) {
            held.append(joinLane(account.owner, id));
            co_await enter(held.last());
            ++entered;
            // The item's earlier changes go first.
            for (;;) {
                QCoro::Task<std::optional<Step>> sending = sendNext(held.last(), id, *client, account);
                const std::optional<Step> step = co_await sending;
                if (!step)
                    break;
                if (step->stop) {
                    blocked = true;
                    // One that went without an answer leaves blockedBy empty: this change waits for it.
                    if (!step->unconfirmed)
                        blockedBy = step->outcome.foreign
                                        ? std::make_exception_ptr(CodedException(WriteAnswer::kUnrecognisedCode))
                                        : step->outcome.failure;
                    break;
                }
            }
            if (!blocked) {
                // One waits for the next sync's answer, and this change with it.
                QCoro::Task<QList<QueuedWrite>> loading = m_cache.loadWriteQueue(account.owner);
                blocked = head(co_await loading, id).has_value();
            }
            if (blocked)
                break;
        }
        if (!blocked) {
            m_api.requireSignedIn(account.owner);
            QCoro::Task<Outcome> delivering = send(*client);
            // Awaited into a value of its own: GCC 12 loses part of an awaited value assigned
            // straight to a variable declared before.
            const Outcome delivered = co_await delivering;
            outcome = delivered;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    for (qsizetype i = 0; i < held.size(); ++i)
        leaveLane(items.at(i), held.at(i), i < entered);
    if (failure)
        std::rethrow_exception(failure);
    if (blocked) {
        outcome.result = Result::Failed;
        outcome.failure = blockedBy ? blockedBy : waitingForSync();
    }
    co_return outcome;
}

std::exception_ptr OutboxDelivery::waitingForSync()
{
    return std::make_exception_ptr(CodedException(kWaitsForEarlierCode));
}

QCoro::Task<OutboxDelivery::Outcome> OutboxDelivery::queueAndAwait(VaultAccount account, QString laneId, QString action,
                                                                   QByteArray entry)
{
    // Joined first: should a sync deliver the entry before this one's turn, how it ended is kept.
    const std::shared_ptr<Lane> lane = joinLane(account.owner, laneId);
    std::exception_ptr failure;
    Outcome outcome;
    quint64 seq = 0;
    bool entered = false;
    // The first outcome of an entry made no earlier than this one: this entry's, or that of the
    // newer change of its kind that took its place.
    const auto endedFor = [&lane](quint64 mine) -> std::optional<Outcome> {
        const auto ended = std::find_if(lane->ended.cbegin(), lane->ended.cend(),
                                        [mine](const auto &e) { return e.first >= mine; });
        return ended == lane->ended.cend() ? std::nullopt : std::optional(ended->second);
    };
    try {
        // In the outbox before any request: whatever becomes of the request, the lane's changes
        // wait there in the order they were made.
        QCoro::Task<quint64> queuing = m_cache.queueChange(account.owner, laneId, entry, action);
        seq = co_await queuing;
        lane->told.insert(seq);
        co_await enter(lane);
        entered = true;
        std::shared_ptr<HttpClient> client;
        // The lane's earlier changes go first, then this one (or a later one written over it).
        for (;;) {
            // A delivery before this one may have carried this change already.
            if (const std::optional<Outcome> ended = endedFor(seq)) {
                outcome = *ended;
                break;
            }
            if (!client)
                client = m_api.buildHttpClient();
            QCoro::Task<std::optional<Step>> sending = sendNext(lane, laneId, *client, account);
            const std::optional<Step> step = co_await sending;
            if (const std::optional<Outcome> endedNow = endedFor(seq)) {
                outcome = *endedNow;
                break;
            }
            // The server takes nothing now: this change waits, as the one before it does.
            if (step && step->stop && !step->unconfirmed) {
                outcome = {Result::Kept, {}, step->outcome.failure, step->outcome.foreign};
                break;
            }
            // An earlier change of the lane went and waits for the next sync to tell whether the
            // server carried it out: this one's turn has not come.
            if (!step || step->stop) {
                outcome = {Result::Kept, {}, waitingForSync(), false};
                break;
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    lane->told.remove(seq);
    leaveLane(laneId, lane, entered);
    if (failure) {
        // A change not kept for later does not outlive its writer's failure.
        if (seq != 0 && isRequest(action)) {
            try {
                const QList<QueuedWrite> queue = co_await m_cache.loadWriteQueue(account.owner);
                // One sent without an answer back waits for the next sync to settle it.
                for (const QueuedWrite &write : queue)
                    if (write.seq == seq && write.sentJson.isEmpty())
                        co_await m_cache.removeQueuedWrite(account.owner, write.id, write.seq);
            } catch (const std::exception &e) {
                qCWarning(lcVaultRepo).noquote() << "outbox: an unsent change stays:" << displayTextOf(e);
            }
        }
        std::rethrow_exception(failure);
    }
    // Reported kept for later: on disk first, though it never went out.
    if (outcome.result == Result::Kept)
        co_await m_cache.flushOutbox();
    co_return outcome;
}

QCoro::Task<void> OutboxDelivery::deliverAll(HttpClient &client, VaultAccount account)
{
    const QList<QueuedWrite> queue = co_await m_cache.loadWriteQueue(account.owner);
    QStringList items;
    for (const QueuedWrite &write : queue) {
        const bool known = refusalOf(write.action) || write.action == QLatin1String("update")
                           || write.action == QLatin1String("delete") || write.action == QLatin1String("create")
                           || isRequest(write.action);
        if (!known) {
            // Nothing this version knows how to send: it goes unsent.
            QCoro::Task<bool> removing = m_cache.removeQueuedWrite(account.owner, write.id, write.seq);
            co_await removing;
        } else if (!items.contains(write.cipherId) && sendable(queue, write.cipherId)) {
            items.append(write.cipherId);
        }
    }
    for (const QString &cipherId : std::as_const(items)) {
        const std::shared_ptr<Lane> lane = joinLane(account.owner, cipherId);
        std::exception_ptr failure;
        bool stop = false;
        bool entered = false;
        try {
            co_await enter(lane);
            entered = true;
            // A change written over the one sent goes out next, on the revision its answer gave.
            for (;;) {
                QCoro::Task<std::optional<Step>> sending = sendNext(lane, cipherId, client, account);
                const std::optional<Step> step = co_await sending;
                stop = step && step->stop;
                if (!step || stop)
                    break;
            }
        } catch (...) {
            failure = std::current_exception();
        }
        leaveLane(cipherId, lane, entered);
        if (failure)
            std::rethrow_exception(failure);
        if (stop)
            break;
    }
}

QCoro::Task<std::optional<OutboxDelivery::Step>> OutboxDelivery::sendNext(std::shared_ptr<Lane> lane, QString cipherId,
                                                                          HttpClient &client, VaultAccount account)
{
    for (;;) {
        // Read within the lane: what an earlier delivery left, and what was written since.
        QCoro::Task<QList<QueuedWrite>> loading = m_cache.loadWriteQueue(account.owner);
        const std::optional<QueuedWrite> write = sendable(co_await loading, cipherId);
        if (!write)
            co_return std::nullopt;
        if (isRequest(write->action) && !lane->told.contains(write->seq)
            && !write->payload.value(kResendKey).toBool()) {
            // Left by a run that ended before its answer: a change not kept for later is not sent
            // on its writer's behalf once nobody awaits it.
            qCWarning(lcVaultRepo).noquote()
                << "outbox: an unanswered" << write->action << "of" << cipherId << "from before is dropped";
            QCoro::Task<bool> removing = m_cache.removeQueuedWrite(account.owner, write->id, write->seq);
            co_await removing;
            continue;
        }
        QCoro::Task<std::optional<Step>> sending = send(lane, *write, client, account);
        const std::optional<Step> step = co_await sending;
        // Written over before it went out: the newer change goes in its place.
        if (!step)
            continue;
        lane->ended.append({write->seq, step->outcome});
        co_return step;
    }
}

// The sender holds `client` while it awaits this task: the client outlives it.
QCoro::Task<std::optional<OutboxDelivery::Step>> OutboxDelivery::send(std::shared_ptr<Lane> lane, QueuedWrite write,
                                                                      HttpClient &client, VaultAccount account)
{
    // Nothing of an account signed out since goes out, with its token or another's.
    m_api.requireSignedIn(account.owner);
    const QString &accessToken = account.token;
    const CacheOwner &owner = account.owner;
    if (isRequest(write.action)) {
        // Out from here on: a change of its kind made meanwhile queues behind it.
        QCoro::Task<bool> marking = m_cache.markQueuedWriteSent(owner, write.id, write.seq, write.payloadJson);
        if (!co_await marking)
            co_return std::nullopt;
        const quint64 seq = write.seq;
        QCoro::Task<Step> sending = sendRequest(std::move(write), client, account);
        const Step step = co_await sending;
        // A restore is answered with the item: an edit made before that answer follows it.
        const QString revision = revisionOf(step.outcome.answer);
        if (step.outcome.result == Result::Delivered && !revision.isEmpty())
            lane->answered = std::pair(seq, revision);
        co_return step;
    }
    const bool update = write.action == QLatin1String("update");
    const bool told = lane->told.contains(write.seq);
    QByteArray record = write.payloadJson;
    // Made before the answer to the change ahead of it came: it follows that change on the server.
    if (update && lane->answered && lane->answered->first < write.seq && !lane->answered->second.isEmpty())
        record = withRevision(record, lane->answered->second);
    const QString path = QStringLiteral("/api/ciphers/") + write.cipherId;
    const bool asking = update && write.revisionUnknown;
    if (asking) {
        std::optional<QString> revision;
        try {
            QCoro::Task<std::optional<QString>> reading = currentRevision(client, account, write.cipherId);
            revision = co_await reading;
        } catch (const HttpException &) {
            // Not sent: it waits as any change the server could not take now.
            co_return Step{{Result::Kept, {}, std::current_exception(), false}, true};
        }
        if (!revision)
            co_return Step{{Result::Kept, {}, {}, true}, true};
        record = withRevision(record, *revision);
    }
    if (update) {
        // Should its answer be lost, the next sync compares instead of sending it again.
        QCoro::Task<bool> marking = m_cache.markQueuedWriteSent(owner, write.id, write.seq, record, asking);
        if (!co_await marking)
            co_return std::nullopt;
    }
    Step step;
    std::exception_ptr failure;
    std::optional<QString> refusal;
    bool answered = false;
    QJsonObject answer;
    try {
        // The record goes out as it was queued, keys in their order.
        HttpResponse response;
        requestGoes(owner, write.seq);
        if (update) {
            response = co_await client.send(VaultApiClient::jsonRequest(accessToken, "PUT", path, record));
            answer = QJsonDocument::fromJson(response.body).object();
        } else {
            HttpRequestOptions options;
            options.headers = VaultApiClient::authHeaders(accessToken);
            response = co_await client.deleteJson(path, {}, options);
        }
        requestEnded(owner, write.seq, true);
        // Not the server's answer: this change and the ones after it wait for the next sync.
        if (!WriteAnswer::isServers(response, update ? WriteAnswer::Change::Update : WriteAnswer::Change::Removal,
                                    write.cipherId)) {
            qCWarning(lcVaultRepo).noquote()
                << "outbox: the answer for" << write.cipherId << "is not the server's; the change stays queued";
            co_return Step{{Result::Kept, {}, {}, true}, true, update};
        }
    } catch (const HttpException &e) {
        failure = std::current_exception();
        requestEnded(owner, write.seq, !VaultApiClient::isUnreachable(failure) || !e.requestSent());
        if (VaultApiClient::isUnreachable(failure)) {
            step = {{Result::Kept, {}, failure, false}, true};
            // Never sent: nothing for the next sync to compare.
            answered = !e.requestSent();
        } else if (!told && keepsQueuedWrite(e)) {
            step = {{Result::Kept, {}, failure, false}, true};
            answered = e.response().has_value();
        } else {
            step = {{Result::Failed, {}, failure, false}, false};
            refusal = refusedWriteAction(e);
            answered = true;
        }
    }
    if (!failure) {
        if (!update) {
            QCoro::Task<bool> removing = m_cache.removeQueuedWrite(owner, write.id, write.seq);
            co_await removing;
            co_return Step{{Result::Delivered, answer, {}, false}, false};
        }
        // The server's answer (its revision above all) goes into the item's row with the change's
        // settling, so that the next save builds on it, and into the updates queued behind it.
        const QString revision = revisionOf(answer);
        lane->answered = std::pair(write.seq, revision);
        const QJsonObject sent = write.payload;
        QCoro::Task<bool> settling = m_cache.settleQueuedWrite(
            owner, write.id, write.seq, StoredRowKind::Item, write.cipherId,
            [sent, answer](const std::optional<QJsonObject> &before) -> std::optional<QJsonObject> {
                return savedCipherCopy(before.value_or(QJsonObject()), sent, answer);
            },
            laterUpdates(revision, {}));
        co_await settling;
        co_return Step{{Result::Delivered, answer, {}, false}, false};
    }
    if (step.outcome.result == Result::Kept) {
        if (answered) {
            QCoro::Task<void> unmarking = m_cache.unmarkQueuedWriteSent(owner, write.id);
            co_await unmarking;
        }
        // Sent with no answer back: it waits, marked sent, for the next sync to settle it.
        step.unconfirmed = !answered;
        co_return step;
    }
    if (told || !update) {
        // The writer hears of it; the change goes unless one was written over it meanwhile.
        QCoro::Task<bool> removing = m_cache.removeQueuedWrite(owner, write.id, write.seq);
        co_await removing;
        if (!told)
            qCWarning(lcVaultRepo).noquote()
                << "outbox: the server refused the deletion of" << write.cipherId << "(" << *refusal << ")";
        co_return step;
    }
    // Nobody awaits it: the user's version stays, to be kept as a new item or dropped.
    qCWarning(lcVaultRepo).noquote() << "outbox: the server refused the update of" << write.cipherId << "(" << *refusal
                                     << ")";
    QCoro::Task<bool> refusing = m_cache.setQueuedWriteAction(owner, write.id, write.seq, *refusal);
    co_await refusing;
    co_return step;
}

// The sender holds `client` while it awaits this task: the client outlives it.
QCoro::Task<OutboxDelivery::Step> OutboxDelivery::sendRequest(QueuedWrite write, HttpClient &client,
                                                              VaultAccount account)
{
    const QByteArray method = write.payload.value("method").toString().toLatin1();
    const QString path = write.payload.value("path").toString();
    const QByteArray body = write.payload.value("body").toString().toUtf8();
    const auto change = WriteAnswer::Change(write.payload.value("answer").toInt());
    const QString answeredId = write.payload.value("answeredId").toString();
    // Sent again after a sync found it not done: nobody awaits it, and it is never dropped for
    // want of an answer; one lost again waits, marked sent, for the next sync (a create among
    // them, which the server may have made: sent once more, it would be made twice).
    const bool resent = write.payload.value(kResendKey).toBool();
    Step step;
    // The server may have carried it out: the next sync tells, by the server's own state.
    bool unanswered = false;
    bool delivered = false;
    requestGoes(account.owner, write.seq);
    try {
        const HttpResponse response = co_await client.send(
            VaultApiClient::jsonRequest(account.token, method, path, body));
        requestEnded(account.owner, write.seq, true);
        if (WriteAnswer::isServers(response, change, answeredId)) {
            delivered = true;
            step = {{Result::Delivered, QJsonDocument::fromJson(response.body).object(), {}, false}, false};
        } else {
            // The server never saw it: nothing is taken for done, and the lane waits too.
            qCWarning(lcVaultRepo).noquote() << method << path << ": the answer is not the server's; nothing changed";
            step = {{Result::Failed, {}, std::make_exception_ptr(CodedException(WriteAnswer::kUnrecognisedCode)), true},
                    true};
        }
    } catch (const HttpException &e) {
        const std::exception_ptr failure = std::current_exception();
        const bool unreachable = VaultApiClient::isUnreachable(failure);
        unanswered = unreachable && e.requestSent() && (resent || !write.payload.value("dropUnanswered").toBool());
        requestEnded(account.owner, write.seq, !unanswered);
        if (unanswered) {
            qCWarning(lcVaultRepo).noquote() << method << path << ": no answer came; the next sync settles it";
            step = {{Result::Failed, {}, std::make_exception_ptr(CodedException(kUnconfirmedCode)), false}, true, true};
        } else {
            // Out of reach, the lane's later changes wait; a refusal concerns this change alone.
            step = {{Result::Failed, {}, failure, false}, unreachable};
        }
    }
    if (unanswered)
        co_return step;
    if (resent && !delivered && step.stop) {
        // Not carried out and not refused: it waits for the next delivery, unsent.
        QCoro::Task<void> unmarking = m_cache.unmarkQueuedWriteSent(account.owner, write.id);
        co_await unmarking;
        co_return step;
    }
    if (!delivered) {
        QCoro::Task<bool> removing = m_cache.removeQueuedWrite(account.owner, write.id, write.seq);
        co_await removing;
        co_return step;
    }
    // The item's updates queued behind it follow it on the server: they name the revision its
    // answer gave (a restore's), or ask for it when it gave none (a move to the trash), even
    // should this run end before they go.
    const QStringList changed = SentChangeSettlement::itemsChangedBy(write);
    const QString revision = revisionOf(step.outcome.answer);
    QCoro::Task<bool> removing = m_cache.removeQueuedWrite(
        account.owner, write.id, write.seq,
        revision.isEmpty() ? laterUpdates({}, changed)
                           : laterUpdates(changed.contains(write.cipherId) ? revision : QString(), {}));
    co_await removing;
    co_return step;
}

VaultCacheService::LaterUpdates OutboxDelivery::laterUpdates(const QString &revision, const QStringList &unknown)
{
    VaultCacheService::LaterUpdates later;
    if (!revision.isEmpty())
        later.naming = [revision](const QByteArray &record) { return withRevision(record, revision); };
    later.revisionUnknown = unknown;
    return later;
}

void OutboxDelivery::forgetRevision(const CacheOwner &owner, const QString &id)
{
    m_cache.forgetRevision(owner, {id});
}
