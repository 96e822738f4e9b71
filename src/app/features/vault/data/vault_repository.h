#pragma once

#include "core/config/server_config.h"
#include "core/crypto/vault_crypto_service.h"
#include "core/network/http_client.h"
#include "features/vault/data/i_vault_repository.h"
#include "features/vault/data/ordered_json.h"
#include "features/vault/data/raw_cipher_index.h"
#include "features/vault/data/sync_response.h"
#include "features/vault/domain/vault_collection.h"
#include "features/vault/domain/vault_folder.h"
#include "features/vault/domain/vault_item_shell.h"

#include <QHash>
#include <QJsonObject>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class SecureStorageService;
class VaultCacheService;
class WorkerRunner;

// The server mode's vault: sync with offline fallback, the offline write queue, and decryption
// with caches keyed by id and revision date, so that an unchanged vault is not decrypted again.
// Lives for the process; a lock or sign-out empties the caches (clearDecrypted). UI thread only,
// except the bodies of the worker runs, which get copies of keys and JSON.
class VaultRepository : public IVaultRepository
{
public:
    // `config` gives the server configuration of the moment, none while it loads or failed.
    // `answerWorkers` reads each sync answer and decrypts its names; `workers` runs the chunks
    // of the background decryption and everything else.
    VaultRepository(std::function<std::optional<ServerConfig>()> config, SecureStorageService &storage,
                    VaultCryptoService &crypto, VaultCacheService &cache, WorkerRunner &workers,
                    WorkerRunner &answerWorkers);

    QCoro::Task<SyncResult> sync() override;
    // The least wait for the first byte of the sync answer, whatever the receive time-out; a
    // server may assemble a big vault's answer for minutes.
    static constexpr int syncFirstByteFloorMs = 2 * 60 * 1000;
    // For tests, which cannot wait minutes.
    void setSyncFirstByteFloorMs(int ms) { m_syncFirstByteFloorMs = ms; }
    QCoro::Task<void> backgroundDecryptBatch(
        QStringList ids,
        std::function<void(const QString &, const std::shared_ptr<const VaultItem> &)> onItem) override;
    QCoro::Task<std::optional<VaultItem>> decryptFull(QString id) override;
    void clearDecrypted() override;

    static constexpr int decryptChunkSize = 50;
    // From this many items on, the caches of the last answer are freed on a worker.
    static constexpr qsizetype freeOnWorkerFrom = 2000;

    QCoro::Task<VaultItem> createCipher(VaultItem item) override;
    QCoro::Task<void> saveCipher(VaultItem item) override;
    QCoro::Task<void> softDeleteCipher(QString id) override;
    QCoro::Task<void> restoreCipher(QString id) override;
    QCoro::Task<void> permanentDeleteCipher(QString id) override;
    QCoro::Task<void> bulkSoftDelete(QStringList ids) override;
    QCoro::Task<void> bulkPermanentDelete(QStringList ids) override;
    QCoro::Task<VaultFolder> createFolder(QString name) override;
    QCoro::Task<void> renameFolder(QString id, QString name) override;
    QCoro::Task<void> deleteFolder(QString id) override;
    QCoro::Task<void> deleteCollection(QString organizationId, QString collectionId) override;
    QCoro::Task<void> uploadAttachment(QString itemId, QByteArray bytes, QString fileName) override;
    QCoro::Task<QByteArray> downloadAndDecryptAttachment(AttachmentItem attachment, QString itemId) override;
    QCoro::Task<void> deleteAttachment(QString attachmentId, QString itemId) override;
    QCoro::Task<QList<RefusedWrite>> refusedWrites() override;
    QCoro::Task<void> keepRefusedAsNew(qint64 id) override;
    QCoro::Task<void> discardRefused(qint64 id) override;

protected:
    // The request headers of the vault API.
    static HttpHeaders authHeaders(const QString &accessToken);
    // A request of the vault API with those headers; an empty body sends none.
    static HttpRequest jsonRequest(const QString &accessToken, const QByteArray &method, const QString &path,
                                   const QByteArray &body);
    // A new client for one operation: the configured base URL without trailing "/", the time-outs,
    // the platform's certificate checks, and the 401 refresh-and-retry.
    std::shared_ptr<HttpClient> buildHttpClient();
    QCoro::Task<std::optional<QString>> tryRefreshToken(QString baseUrl);
    // True for a failure that means the server could not be reached.
    static bool isUnreachable(const std::exception_ptr &error);
    // Points the sync cache and the write queue at the signed-in account on the configured
    // server, before anything of them is read or written.
    QCoro::Task<void> claimCacheOwner();

    // The item and folder writes read and patch the same caches.
    struct CachedItem
    {
        std::shared_ptr<const VaultItem> item; // shared with the states that list it
        QString revisionDate;
    };
    struct CachedFolder
    {
        VaultFolder folder;
        QString revisionDate;
    };
    struct CachedShell
    {
        QString revisionDate;
        VaultItemShell shell;
    };
    std::function<std::optional<ServerConfig>()> m_config;
    SecureStorageService &m_storage;
    VaultCryptoService &m_crypto;
    VaultCacheService &m_cache;
    WorkerRunner &m_workers;
    WorkerRunner &m_answerWorkers;
    QHash<QString, CachedItem> m_itemCache;
    QHash<QString, CachedFolder> m_folderCache;
    QHash<QString, VaultCollection> m_collectionCache;
    QHash<QString, CachedShell> m_shellCache;
    RawCipherIndex m_rawCipherCache;
    // Counts the replacements of m_rawCipherCache: the same count means the same raw items.
    quint64 m_rawCipherGeneration = 0;
    struct SeenRevision
    {
        quint64 rawGeneration; // valid while the raw items are those of this count
        QString revisionDate;
    };
    QHash<QString, SeenRevision> m_savedRevisions;
    // Counts clearDecrypted calls: work that began under another count belongs to an ended
    // session and must neither cache nor report what it decrypted.
    quint64 m_session = 0;
    int m_syncFirstByteFloorMs = syncFirstByteFloorMs;

private:
    // Writes.
    QCoro::Task<QString> requireToken();
    // One request with the vault API's headers and a JSON body (none when empty) on a new client.
    QCoro::Task<HttpResponse> callApi(QString token, const char *method, QString path, QByteArray body);
    // Creation writes every value afresh; an update keeps, as the server sent them, the values the
    // item did not change and what this application does not edit (the item's own key, password
    // history, stored passkeys, URI match rules).
    QCoro::Task<OrderedJson> buildCipherPayload(VaultItem item);
    // Sends an item record; fails with "HTTP <status>: <message>". With `queueAs`, an unreachable
    // server queues the record under that id instead, and the result is none.
    QCoro::Task<std::optional<HttpResponse>> sendItemRecord(const char *tag, QString token, const char *method,
                                                            QString path, QByteArray record,
                                                            std::optional<QString> queueAs);
    void dropCached(const QStringList &ids);
    // The revision date of the item as this client last saw it: from its last accepted save, or
    // from the answer the item was last listed in. Sent with an update so that a server refuses
    // it when another device changed the item meanwhile.
    std::optional<QString> lastSeenRevision(const QString &id) const;
    void rememberRevision(const QString &id, const QJsonObject &answer);
    // Writes a saved item into the cached answer at once, so that an offline start shows what
    // was last saved; `answer` is the server's answer, empty for a queued update.
    QCoro::Task<void> keepInOfflineCopy(QString id, QByteArray record, QJsonObject answer);
    // An item's earlier queued updates: a later record of the whole item replaces them.
    QCoro::Task<void> dropQueuedUpdates(QString id);
    // A create whose request went out but whose answer was lost is neither failed nor sent again:
    // it is kept under an id of this client's ("unconfirmed-…") in the queue and the offline copy,
    // and counted as saved. The next sync that reaches the server settles it: listed by the server,
    // it is dropped from the queue; not listed, it is kept for the user as a refused write.
    static bool isUnconfirmed(const QString &id);
    QCoro::Task<VaultItem> keepUnconfirmedCreate(QByteArray record);
    // A later save of such an item replaces the kept record; nothing is sent.
    QCoro::Task<void> replaceUnconfirmedCreate(QString id, QByteArray record);
    QCoro::Task<void> settleUnconfirmedCreates(QList<CipherItemRaw> listed);
    enum class ItemChange { trash, restore, remove };
    // The trash, restore and delete routes: the request, then the caches and the cached answer.
    QCoro::Task<void> changeItems(const char *method, QString path, QByteArray body, QStringList ids,
                                  ItemChange change);
    // Read-modify-write of the cached answer's item list; a failure leaves it as it was.
    QCoro::Task<void> editCachedCiphers(const char *what, std::function<void(QJsonArray &)> change);
    QCoro::Task<void> patchSyncCacheCiphers(QStringList ids, std::optional<QString> deletedDate);
    QCoro::Task<void> removeFromSyncCache(QStringList ids);

    // The answer's JSON is not kept once read: the records and, per item, what an update needs
    // beyond them, in the order of `response.ciphers`.
    struct ParsedAnswer
    {
        SyncResponse response;
        QList<QByteArray> writeExtras;
    };
    QCoro::Task<ParsedAnswer> parseAnswer(QByteArray json);
    QCoro::Task<SyncResult> syncOnce();
    // `session` is the session count when the sync began. None without an offline copy.
    QCoro::Task<std::optional<SyncResult>> syncFromCache(quint64 session);
    QCoro::Task<void> flushWriteQueue(HttpClient &client, QString accessToken);
    QCoro::Task<void> setupOrgKeys(ProfileRaw profile);
    // Saves the user key text and stores the sealed answer in the cache.
    QCoro::Task<void> storeAnswer(QString userKey, QCoro::Task<QByteArray> sealed);
    // With `stored`, no cache is changed before it has completed, and its failure ends the run.
    QCoro::Task<SyncResult> decryptAll(ParsedAnswer answer, bool offline, quint64 session,
                                       QCoro::Task<void> *stored = nullptr);

    // Decryption.
    QCoro::Task<QList<VaultFolder>> decryptFolders(QList<FolderRaw> folders);
    QCoro::Task<std::optional<VaultFolder>> decryptFolder(FolderRaw folder);
    QCoro::Task<QList<VaultCollection>> decryptCollections(QList<CollectionRaw> collections);
    QCoro::Task<std::optional<VaultCollection>> decryptCollection(CollectionRaw collection);
    // With `beforeStoring`, the names are decrypted first and the caches change only once it has
    // completed; its failure ends the run with the caches as they were.
    QCoro::Task<QList<VaultItemShell>> decryptShells(QList<CipherItemRaw> items, QList<QByteArray> writeExtras,
                                                     QCoro::Task<void> *beforeStoring = nullptr);
    // decryptShells without decryption keys to hand to a worker.
    QCoro::Task<QList<VaultItemShell>> decryptShellsHere(QList<CipherItemRaw> items, QList<QByteArray> writeExtras,
                                                         QCoro::Task<void> *beforeStoring);

protected:
    QCoro::Task<std::optional<VaultItem>> decryptCipher(CipherItemRaw raw);
    QCoro::Task<std::optional<VaultItem>> decryptCipherWithCache(CipherItemRaw raw);
};
