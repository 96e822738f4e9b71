#include "features/vault/data/outbox_delivery.h"

#include "core/errors.h"
#include "core/network/http_client.h"
#include "core/network/http_exception.h"
#include "features/vault/data/refused_writes.h"
#include "features/vault/data/saved_cipher_copy.h"
#include "features/vault/data/vault_api_client.h"
#include "features/vault/data/write_answer.h"
#include "features/vault/domain/vault_logging.h"

#include <QFuture>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPromise>

#include <QCoroFuture>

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

std::shared_ptr<OutboxDelivery::Lane> OutboxDelivery::joinLane(const QString &cipherId)
{
    const QString key = m_cache.owner() + QLatin1Char('\n') + cipherId;
    std::shared_ptr<Lane> &lane = m_lanes[key];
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

std::optional<QueuedWrite> OutboxDelivery::sendable(const QList<QueuedWrite> &queue, const QString &cipherId)
{
    for (const QueuedWrite &write : queue) {
        // Refused changes wait for the user; a create or a change whose answer was lost waits for
        // the next sync's answer, which tells whether the server has it.
        if (write.cipherId != cipherId || refusalOf(write.action) || !write.sentJson.isEmpty())
            continue;
        if (write.action == QLatin1String("update") || write.action == QLatin1String("delete"))
            return write;
    }
    return std::nullopt;
}

QCoro::Task<OutboxDelivery::Outcome> OutboxDelivery::queueAndDeliver(QString cipherId, QByteArray record)
{
    // Joined first: should a sync deliver the entry before this one's turn, how it ended is kept.
    const std::shared_ptr<Lane> lane = joinLane(cipherId);
    std::exception_ptr failure;
    Outcome outcome;
    quint64 seq = 0;
    bool entered = false;
    try {
        // In the outbox before any request: whatever becomes of the request, the item's changes
        // wait there in the order they were made.
        QCoro::Task<quint64> queuing = m_cache.queueChange(cipherId, record);
        seq = co_await queuing;
        lane->told.insert(seq);
        co_await enter(lane);
        entered = true;
        // A delivery before this one may have carried this change already.
        const auto ended = std::find_if(lane->ended.cbegin(), lane->ended.cend(),
                                        [seq](const auto &e) { return e.first >= seq; });
        if (ended != lane->ended.cend()) {
            outcome = ended->second;
        } else {
            const QString token = co_await m_api.requireToken();
            const std::shared_ptr<HttpClient> client = m_api.buildHttpClient();
            QCoro::Task<std::optional<Step>> sending = sendNext(lane, cipherId, *client, token);
            const std::optional<Step> step = co_await sending;
            // Nothing to send: a sync delivered it, or it waits for the next sync's answer.
            if (step)
                outcome = step->outcome;
            else if (const auto done = std::find_if(lane->ended.cbegin(), lane->ended.cend(),
                                                    [seq](const auto &e) { return e.first >= seq; });
                     done != lane->ended.cend())
                outcome = done->second;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    lane->told.remove(seq);
    leaveLane(cipherId, lane, entered);
    if (failure)
        std::rethrow_exception(failure);
    co_return outcome;
}

QCoro::Task<void> OutboxDelivery::deliverAll(HttpClient &client, QString accessToken)
{
    const QList<QueuedWrite> queue = co_await m_cache.loadWriteQueue();
    QStringList items;
    for (const QueuedWrite &write : queue) {
        const bool known = refusalOf(write.action) || write.action == QLatin1String("update")
                           || write.action == QLatin1String("delete") || write.action == QLatin1String("create");
        if (!known) {
            // Nothing this version knows how to send: it goes unsent.
            QCoro::Task<bool> removing = m_cache.removeQueuedWrite(write.id, write.seq);
            co_await removing;
        } else if (!items.contains(write.cipherId) && sendable(queue, write.cipherId)) {
            items.append(write.cipherId);
        }
    }
    for (const QString &cipherId : std::as_const(items)) {
        const std::shared_ptr<Lane> lane = joinLane(cipherId);
        std::exception_ptr failure;
        bool stop = false;
        bool entered = false;
        try {
            co_await enter(lane);
            entered = true;
            // A change written over the one sent goes out next, on the revision its answer gave.
            for (;;) {
                QCoro::Task<std::optional<Step>> sending = sendNext(lane, cipherId, client, accessToken);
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
                                                                          HttpClient &client, QString accessToken)
{
    for (;;) {
        // Read within the lane: what an earlier delivery left, and what was written since.
        QCoro::Task<QList<QueuedWrite>> loading = m_cache.loadWriteQueue();
        const std::optional<QueuedWrite> write = sendable(co_await loading, cipherId);
        if (!write)
            co_return std::nullopt;
        QCoro::Task<std::optional<Step>> sending = send(lane, *write, client, accessToken);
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
                                                                      HttpClient &client, QString accessToken)
{
    const bool update = write.action == QLatin1String("update");
    const bool told = lane->told.contains(write.seq);
    QByteArray record = write.payloadJson;
    // Made before the answer to the change ahead of it came: it follows that change on the server.
    if (update && lane->answered && lane->answered->first < write.seq && !lane->answered->second.isEmpty())
        record = withRevision(record, lane->answered->second);
    const QString path = QStringLiteral("/api/ciphers/") + write.cipherId;
    if (update) {
        // Should its answer be lost, the next sync compares instead of sending it again.
        QCoro::Task<bool> marking = m_cache.markQueuedWriteSent(write.id, write.seq, record);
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
        if (update) {
            response = co_await client.send(VaultApiClient::jsonRequest(accessToken, "PUT", path, record));
            answer = QJsonDocument::fromJson(response.body).object();
        } else {
            HttpRequestOptions options;
            options.headers = VaultApiClient::authHeaders(accessToken);
            response = co_await client.deleteJson(path, {}, options);
        }
        // Not the server's answer: this change and the ones after it wait for the next sync.
        if (!WriteAnswer::isServers(response, update ? WriteAnswer::Change::Update : WriteAnswer::Change::Removal,
                                    write.cipherId)) {
            qCWarning(lcVaultRepo).noquote()
                << "outbox: the answer for" << write.cipherId << "is not the server's; the change stays queued";
            co_return Step{{Result::Kept, {}, {}, true}, true};
        }
    } catch (const HttpException &e) {
        failure = std::current_exception();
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
            QCoro::Task<bool> removing = m_cache.removeQueuedWrite(write.id, write.seq);
            co_await removing;
            co_return Step{{Result::Delivered, answer, {}, false}, false};
        }
        // The server's answer (its revision above all) goes into the item's row with the change's
        // settling, so that the next save builds on it.
        lane->answered = std::pair(write.seq, revisionOf(answer));
        const QJsonObject sent = write.payload;
        QCoro::Task<bool> settling = m_cache.settleQueuedWrite(
            write.id, write.seq, StoredRowKind::Item, write.cipherId,
            [sent, answer](const std::optional<QJsonObject> &before) -> std::optional<QJsonObject> {
                return savedCipherCopy(before.value_or(QJsonObject()), sent, answer);
            });
        co_await settling;
        co_return Step{{Result::Delivered, answer, {}, false}, false};
    }
    if (step.outcome.result == Result::Kept) {
        if (answered) {
            QCoro::Task<void> unmarking = m_cache.unmarkQueuedWriteSent(write.id);
            co_await unmarking;
        }
        co_return step;
    }
    if (told || !update) {
        // The writer hears of it; the change goes unless one was written over it meanwhile.
        QCoro::Task<bool> removing = m_cache.removeQueuedWrite(write.id, write.seq);
        co_await removing;
        if (!told)
            qCWarning(lcVaultRepo).noquote()
                << "outbox: the server refused the deletion of" << write.cipherId << "(" << *refusal << ")";
        co_return step;
    }
    // Nobody awaits it: the user's version stays, to be kept as a new item or dropped.
    qCWarning(lcVaultRepo).noquote() << "outbox: the server refused the update of" << write.cipherId << "(" << *refusal
                                     << ")";
    QCoro::Task<bool> refusing = m_cache.setQueuedWriteAction(write.id, write.seq, *refusal);
    co_await refusing;
    co_return step;
}
