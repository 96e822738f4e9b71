#pragma once

#include "core/storage/vault_cache_service.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

#include <QCoroTask>

#include <deque>
#include <exception>
#include <memory>
#include <optional>

class HttpClient;
class VaultApiClient;
template<typename T>
class QPromise;

// Sends the outbox's entries to the server: the one way by which an item's change leaves this
// device, whether a save awaits it now or a sync finds it waiting. One item's entries go one
// after the other, in the order they were made, each naming the revision the answer before it
// gave; different items go independently. An entry goes from the outbox only when what was sent
// is still what it holds: a change written over it meanwhile goes out next. UI thread only.
class OutboxDelivery
{
public:
    enum class Result {
        Delivered, // the server took it (or a later change written over it)
        Kept,      // waits for a later delivery: the server could not be reached, or its answer
                   // was lost or not the server's own
        Failed,    // refused; a change someone awaits leaves the outbox with it
    };
    struct Outcome
    {
        Result result = Result::Kept;
        QJsonObject answer;         // the server's answer to the change delivered
        std::exception_ptr failure; // why it failed
        bool foreign = false;       // kept because something other than the server answered
    };

    OutboxDelivery(VaultApiClient &api, VaultCacheService &cache);

    // Puts the item's update in the outbox, in place of one not sent yet, then sends it (or a
    // later one written over it) once the item's earlier deliveries have ended, and gives how it
    // ended. The caller is told: a refusal is given to it, and the entry goes, instead of being
    // kept for the user to decide about.
    QCoro::Task<Outcome> queueAndDeliver(QString cipherId, QByteArray record);
    // Every waiting change of the account, oldest first, over the sync's client (which the
    // caller holds until this ends); stops at the first the server cannot take now. A refused
    // update is kept for the user.
    QCoro::Task<void> deliverAll(HttpClient &client, QString accessToken);

private:
    // One item's deliveries, in turn.
    struct Lane
    {
        bool busy = false;
        std::deque<std::shared_ptr<QPromise<void>>> waiting;
        int users = 0;
        QSet<quint64> told;                                  // entries whose writer awaits them
        QList<std::pair<quint64, Outcome>> ended;            // by the number of the entry sent
        std::optional<std::pair<quint64, QString>> answered; // the last delivered entry's revision
    };
    struct Step
    {
        Outcome outcome;
        bool stop = false; // the server takes nothing now: later entries wait too
    };

    std::shared_ptr<Lane> joinLane(const QString &cipherId);
    // Leaves the lane, handing it on when this one held it.
    void leaveLane(const QString &cipherId, const std::shared_ptr<Lane> &lane, bool entered);
    static QCoro::Task<void> enter(std::shared_ptr<Lane> lane);
    static void release(Lane &lane);
    // The item's entry to send now: an update or deletion not sent yet.
    static std::optional<QueuedWrite> sendable(const QList<QueuedWrite> &queue, const QString &cipherId);
    // Within the lane: sends the item's entry, if any is to go.
    QCoro::Task<std::optional<Step>> sendNext(std::shared_ptr<Lane> lane, QString cipherId, HttpClient &client,
                                              QString accessToken);
    // None when the entry was written over before it went out.
    QCoro::Task<std::optional<Step>> send(std::shared_ptr<Lane> lane, QueuedWrite write, HttpClient &client,
                                          QString accessToken);

    VaultApiClient &m_api;
    VaultCacheService &m_cache;
    // By owner and item: a lane lives while someone delivers on it.
    QHash<QString, std::shared_ptr<Lane>> m_lanes;
};
