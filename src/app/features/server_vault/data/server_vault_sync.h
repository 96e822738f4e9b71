#pragma once

#include "features/server_vault/data/offline_store/vault_cache_service.h"
#include "features/server_vault/data/server_vault_syncing.h"
#include "features/server_vault/data/sync_answer_reader.h"
#include "features/server_vault/data/sync_result.h"
#include "features/server_vault/data/vault_api_client.h"
#include "features/vault/domain/refused_write.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <QCoroTask>

#include <optional>

class HttpClient;
class OutboxDelivery;
class SecureStorageService;
class VaultCryptoService;
class VaultDecryptor;
class WorkerRunner;

// The server's vault as this device holds it: the sync answer fetched, read once and kept sealed
// in the cache, the cached answer in its place while the server cannot be reached, and the offline
// write queue, sent before each fetch and settled by its answer. What it reads goes to the
// decryptor. UI thread only.
class ServerVaultSync : public ServerVaultSyncing
{
public:
    ServerVaultSync(VaultApiClient &api, SecureStorageService &storage, VaultCryptoService &crypto,
                    VaultCacheService &cache, WorkerRunner &answerWorkers, VaultDecryptor &decryptor,
                    OutboxDelivery &delivery);

    // The sync of the decryptor's session of now (see sync(session)), with the account's offline
    // changes lost before they were sent and the stored notices added as notices.
    QCoro::Task<SyncResult> sync() override;
    // The least wait for the first byte of the sync answer, whatever the receive time-out; a
    // server may assemble a big vault's answer for minutes.
    static constexpr int kSyncFirstByteFloorMs = 2 * 60 * 1000;
    // For tests, which cannot wait minutes.
    void setSyncFirstByteFloorMs(int ms) { m_syncFirstByteFloorMs = ms; }

    // The queued writes the server refused, and the user's two ways with them.
    QCoro::Task<QList<RefusedWrite>> refusedWrites() override;
    QCoro::Task<void> keepRefusedAsNew(qint64 id) override;
    QCoro::Task<void> discardRefused(qint64 id) override;

private:
    // Sends the write queue, fetches and caches the answer, unlocks the keys and has the names
    // decrypted; an unreachable server gives the cached answer's, marked offline. A damaged cache
    // file is rebuilt and the sync run once more. The sync belongs to the account signed in when
    // it starts (the result names it), and to the decryptor's `session` then: what it stores, it
    // stores for them, and once either has ended it fails before storing the account's key or
    // merging its answer.
    QCoro::Task<SyncResult> sync(quint64 session);
    // The result with the offline changes of its account that were lost before they were sent,
    // and the notices stored at an earlier start, told as notices.
    QCoro::Task<SyncResult> withLostChanges(SyncResult result);
    // The answer's JSON is not kept once read: the records and, per item, what an update needs
    // beyond them, in the order of `response.ciphers`.
    using ParsedAnswer = ParsedSyncAnswer;
    QCoro::Task<ParsedAnswer> parseAnswer(QByteArray json, bool withRows = false);
    // The rows the store kept instead of the answer's (changed here since the request, or with
    // a change still to deliver) take the answer's place; rows removed here since go.
    static void applyStoredRows(ParsedAnswer &answer, const VaultCacheService::Merged &merged);
    // How an item shows while its change waits in the outbox.
    static VaultCacheService::LayOver pendingLayOver();
    // Takes the account signed in now, with the store claimed for it (which meets a damaged file).
    QCoro::Task<SyncResult> syncOnce(quint64 session);
    QCoro::Task<SyncResult> syncOnce(VaultAccount account, quint64 session);
    // `session` is the decryptor's session when the sync began. None without an offline copy.
    QCoro::Task<std::optional<SyncResult>> syncFromCache(CacheOwner owner, quint64 session);
    QCoro::Task<void> flushWriteQueue(HttpClient &client, VaultAccount account);
    // Fails once the sync's account or session has ended: a lock, a sign-out, another account.
    void requireSession(const CacheOwner &owner, quint64 session) const;
    // Changes sent whose answer was lost, settled against the server's items: an update whose
    // every value the server's item carries was delivered; a create is looked for by the record
    // first sent, and later edits become an update of the server's id. Not found, an update goes
    // out again; a create is kept for the user as a refused write. Any other change (a move to the
    // trash, a restore, a deletion, a folder's change) goes when the server shows it done and out
    // again when it shows it not done. A change whose request was out at or after `deliveryMark`,
    // or whose kind is judged by a list the answer lacks (`present`), waits for a later answer.
    // True when some change is to be sent now.
    QCoro::Task<bool> settleSentWrites(CacheOwner owner, CachedAnswerRows answer, SyncResponse::Lists present,
                                       quint64 deliveryMark);
    QCoro::Task<void> setupOrgKeys(ProfileRaw profile);
    // With `stored`, no cache is changed before it has completed, and its failure ends the run.
    QCoro::Task<SyncResult> decryptAll(ParsedAnswer answer, bool offline, quint64 session,
                                       QCoro::Task<void> *stored = nullptr);

    VaultApiClient &m_api;
    SecureStorageService &m_storage;
    VaultCryptoService &m_crypto;
    VaultCacheService &m_cache;
    WorkerRunner &m_answerWorkers;
    VaultDecryptor &m_decryptor;
    OutboxDelivery &m_delivery;
    int m_syncFirstByteFloorMs = kSyncFirstByteFloorMs;
};
