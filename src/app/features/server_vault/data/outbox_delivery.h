#pragma once

#include "features/server_vault/data/offline_store/vault_cache_service.h"
#include "features/server_vault/data/vault_api_client.h"
#include "features/server_vault/data/write_answer.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class HttpClient;
template<typename T>
class QPromise;

// Sends the outbox's entries to the server: the one way by which a change of an item, folder or
// collection leaves this device, whether a writer awaits it now or a sync finds it waiting. One
// lane's entries (an item's, a folder's, a collection's) go one after the other, in the order
// they were made, each update naming the revision the answer before it gave; different lanes go
// independently. An entry goes from the outbox only when what was sent is still what it holds: a
// change written over it meanwhile goes out next. An entry whose request went without an answer
// stays, marked sent, at the head of its lane until a sync settles it by the server's state; the
// changes behind it are never told they were sent: an update waits behind it, any other change
// fails with kWaitsForEarlierCode, not made. An entry whose request is out, or ended without an
// answer after a sync asked for the server's state, is never settled by that sync (maySettle).
// What settling and the next delivery need is in the outbox itself, not in this object: the mark
// of an entry sent, and of one sent again after a sync found it not done; the revision an answer
// gave the updates queued behind it, or the mark that has the item's next update ask the server
// for it. A run that ends at any point leaves the next able to settle and deliver.
// A delivery belongs to the account it started for: it sends with that account's token, reads and
// writes only that account's entries, and fails with kSessionEndedCode once another account, or
// another sign-in, holds the store. UI thread only.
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
    // kept for the user to decide about. Behind an earlier change that waits for the next sync's
    // settling, it is Kept, in its place, with kWaitsForEarlierCode.
    QCoro::Task<Outcome> queueAndDeliver(VaultAccount account, QString cipherId, QByteArray record);

    // A change other than an item's update (trash, restore, delete, a folder's or collection's
    // change, an attachment removed), as the request that carries it. It is not kept for later:
    // it waits in the outbox only while its lane's earlier changes and its own request are out.
    struct Request
    {
        QString lane; // the item, folder ("folder:<id>") or collection ("collection:<id>") changed
        // A change of the same kind not sent yet is replaced by it: one per target
        // ("attachment-delete:<attachment id>").
        QString kind;
        QByteArray method;
        QString path;
        QByteArray body;
        WriteAnswer::Change answer = WriteAnswer::Change::Removal;
        QString answeredId; // the record the answer may carry; empty accepts any
        // Sent with no answer back, it waits in the outbox for the next sync to settle it by the
        // server's own state. A change whose writer keeps it its own way then (an item's create)
        // goes instead.
        bool settledBySync = true;
    };
    // Puts the change in the outbox, behind the lane's earlier ones, and sends it in its turn.
    // It ends Delivered or Failed: whatever does not reach the server now (out of reach, an
    // answer not the server's, an earlier change of its lane that the server cannot take now)
    // fails with why, and its entry goes. One whose request went and whose answer never came
    // fails with kUnconfirmedCode and stays, sent, blocking its lane until the next sync settles
    // it by the server's own state (ServerVaultSync); a kill or a quit leaves it the same way.
    // One whose turn never came because such an earlier change blocks its lane fails with
    // kWaitsForEarlierCode, its entry gone: it was not made.
    QCoro::Task<Outcome> deliverNow(VaultAccount account, Request request);
    // The same for a change of several items at once (a bulk move to the trash or deletion): it
    // goes once each item's earlier changes have, while their lanes wait for it.
    QCoro::Task<Outcome> deliverAcross(VaultAccount account, QStringList items, Request request);
    // A change whose request cannot wait in the outbox (an attachment's file): it goes once the
    // items' earlier changes have, while their lanes wait for it, and is not kept for later. `send`
    // makes the request over the client it is given, which outlives the task it returns.
    using Sender = std::function<QCoro::Task<Outcome>(HttpClient &client)>;
    QCoro::Task<Outcome> deliverAfter(VaultAccount account, QStringList items, Sender send);
    // Every waiting change of the account, oldest first, over the sync's client (which the
    // caller holds until this ends); stops at the first the server cannot take now. A refused
    // update is kept for the user.
    QCoro::Task<void> deliverAll(HttpClient &client, VaultAccount account);

    // Failure codes (texts in the catalogue): a change sent whose answer never came waits for the
    // next sync to tell whether the server carried it out; a change behind such a one was not made.
    static inline const QString kUnconfirmedCode = QStringLiteral("write_unconfirmed");
    static inline const QString kWaitsForEarlierCode = QStringLiteral("write_waits_for_earlier");
    // An entry carrying a request of its own (deliverNow's), as opposed to an item's update,
    // deletion or create kept for later.
    static bool isRequest(const QString &action);
    // The key under which a request entry settled as not done is sent again, with nobody awaiting it.
    static inline const QString kResendKey = QStringLiteral("resend");

    // Taken before a sync fetches the server's state. An entry may be settled by that state only
    // when its request is not out and did not end, unanswered, after the mark: the server may
    // still be carrying it out, after the state was read.
    quint64 mark() { return ++m_clock; }
    bool maySettle(const CacheOwner &owner, quint64 seq, quint64 mark) const;
    // The item's revision is no longer the one this device last saw (a change of it settled by a
    // sync): its next update asks the server for it before it goes, in this run or a later one.
    void forgetRevision(const CacheOwner &owner, const QString &id);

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
        // It went and no answer came (or none of the server's): it stays, marked sent, and the
        // lane's later entries wait for the next sync to settle it.
        bool unconfirmed = false;
    };

    std::shared_ptr<Lane> joinLane(const CacheOwner &owner, const QString &cipherId);
    // Leaves the lane, handing it on when this one held it.
    void leaveLane(const QString &cipherId, const std::shared_ptr<Lane> &lane, bool entered);
    static QCoro::Task<void> enter(std::shared_ptr<Lane> lane);
    static void release(Lane &lane);
    // Writes the entry and awaits its turn and its end.
    QCoro::Task<Outcome> queueAndAwait(VaultAccount account, QString lane, QString action, QByteArray entry);
    // The lane's first entry not refused: what goes next, unless it waits for the next sync.
    static std::optional<QueuedWrite> head(const QList<QueuedWrite> &queue, const QString &cipherId);
    // The item's entry to send now: its head, when that is an update, deletion or request not
    // sent yet.
    static std::optional<QueuedWrite> sendable(const QList<QueuedWrite> &queue, const QString &cipherId);
    // The failure of a change behind one whose answer was lost, which the next sync settles.
    static std::exception_ptr waitingForSync();
    // Requests out, and those that ended unanswered, by account and entry.
    static QString requestKey(const CacheOwner &owner, quint64 seq);
    void requestGoes(const CacheOwner &owner, quint64 seq);
    void requestEnded(const CacheOwner &owner, quint64 seq, bool answered);
    // What is kept by account, sign-in and item or entry (a lane, a request out).
    static QString itemKey(const CacheOwner &owner, const QString &id);
    QCoro::Task<std::optional<QString>> currentRevision(HttpClient &client, VaultAccount account, QString id);
    // What a change just delivered leaves the item's updates queued behind it, written with its
    // entry's removal: the revision its answer gave, or the items whose revision it left unknown.
    static VaultCacheService::LaterUpdates laterUpdates(const QString &revision, const QStringList &unknown);
    // Sends a request entry; every end but delivery takes its entry out.
    QCoro::Task<Step> sendRequest(QueuedWrite write, HttpClient &client, VaultAccount account);
    // Within the lane: sends the item's entry, if any is to go.
    QCoro::Task<std::optional<Step>> sendNext(std::shared_ptr<Lane> lane, QString cipherId, HttpClient &client,
                                              VaultAccount account);
    // None when the entry was written over before it went out.
    QCoro::Task<std::optional<Step>> send(std::shared_ptr<Lane> lane, QueuedWrite write, HttpClient &client,
                                          VaultAccount account);

    VaultApiClient &m_api;
    VaultCacheService &m_cache;
    // By account, sign-in and item: a lane lives while someone delivers on it.
    QHash<QString, std::shared_ptr<Lane>> m_lanes;
    quint64 m_clock = 0;
    // The tick an unanswered request ended at; the largest value while it is out.
    QHash<QString, quint64> m_unanswered;
};
