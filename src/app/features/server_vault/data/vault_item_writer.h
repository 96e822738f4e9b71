#pragma once

#include "core/network/http_response.h"
#include "features/server_vault/data/offline_store/vault_cache_service.h"
#include "features/server_vault/data/outbox_delivery.h"
#include "features/server_vault/data/server_vault_writing.h"
#include "core/ordered_json.h"
#include "features/vault/domain/attachment_item.h"
#include "features/vault/domain/vault_folder.h"
#include "features/vault/domain/vault_item.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class HttpClient;
class MultipartBody;
class QJsonArray;
class VaultApiClient;
class VaultCryptoService;
class VaultDecryptor;
class Clock;
class WorkerRunner;

// The server mode's changes to the vault: items created, updated, moved to the trash, restored
// and deleted, folders, collections and attachments. It builds the records sent; an update is put
// in the outbox first and sent from there by the delivery, which keeps it when the server cannot
// be reached. It keeps the offline copy showing what was last saved, and has the decryptor drop
// what a change made stale. UI thread only.
class VaultItemWriter : public ServerVaultWriting
{
public:
    // `clock` dates what the writer records before the server answers (a trashed item, a create
    // kept unconfirmed).
    VaultItemWriter(VaultApiClient &api, VaultCryptoService &crypto, VaultCacheService &cache, WorkerRunner &workers,
                    VaultDecryptor &decryptor, OutboxDelivery &delivery, Clock &clock);

    QCoro::Task<VaultItem> createItem(VaultItem item) override;
    QCoro::Task<void> saveItem(VaultItem item) override;
    QCoro::Task<void> softDeleteItem(QString id) override;
    QCoro::Task<void> restoreItem(QString id) override;
    QCoro::Task<void> permanentDeleteItem(QString id) override;
    QCoro::Task<void> bulkSoftDelete(QStringList ids) override;
    QCoro::Task<void> bulkPermanentDelete(QStringList ids) override;
    QCoro::Task<VaultFolder> createFolder(QString name) override;
    QCoro::Task<void> renameFolder(QString id, QString name) override;
    QCoro::Task<void> deleteFolder(QString id) override;
    QCoro::Task<void> deleteCollection(QString organizationId, QString collectionId) override;
    QCoro::Task<void> uploadAttachment(QString itemId, QByteArray bytes, QString fileName) override;
    QCoro::Task<QByteArray> downloadAndDecryptAttachment(AttachmentItem attachment, QString itemId) override;
    QCoro::Task<void> deleteAttachment(QString attachmentId, QString itemId) override;

private:
    // Creation writes every value afresh; an update keeps, as the server sent them, the values the
    // item did not change and what this application does not edit (the item's own key, password
    // history, stored passkeys, URI match rules).
    QCoro::Task<OrderedJson> buildItemPayload(VaultItem item);
    // The revision date of the item as this client last saw it: from its last accepted save, or
    // from the answer the item was last listed in. Sent with an update so that a server refuses
    // it when another device changed the item meanwhile.
    std::optional<QString> lastSeenRevision(const QString &id) const;
    void rememberRevision(const QString &id, const QJsonObject &answer);
    // Writes a saved item into the cached answer at once, so that an offline start shows what
    // was last saved; `answer` is the server's answer, empty for a queued update.
    QCoro::Task<void> keepInOfflineCopy(CacheOwner owner, QString id, QByteArray record, QJsonObject answer);
    // A create whose request went out but whose answer was lost is neither failed nor sent again:
    // it is kept under an id of this client's ("unconfirmed-…") in the queue and the offline copy,
    // and counted as saved. The next sync that reaches the server settles it (ServerVaultSync).
    static bool isUnconfirmed(const QString &id);
    QCoro::Task<VaultItem> keepUnconfirmedCreate(CacheOwner owner, QByteArray record);
    // A later save of such an item replaces the kept record; nothing is sent.
    QCoro::Task<void> replaceUnconfirmedCreate(CacheOwner owner, QString id, QByteArray record);
    // A change other than an item's update, through the outbox in its lane's turn: the server's
    // answer, or the failure of a change that did not reach it.
    QCoro::Task<QJsonObject> deliverNow(VaultAccount account, OutboxDelivery::Request request);
    // The same for a change of several items at once.
    QCoro::Task<QJsonObject> deliverAcross(VaultAccount account, QStringList ids, OutboxDelivery::Request request);
    static QCoro::Task<OutboxDelivery::Outcome> postAttachment(HttpClient &client, QString token, QString itemId,
                                                               std::shared_ptr<const MultipartBody> body);
    static QString folderLane(const QString &id);
    // A lane for something new, which no later change can name before its answer.
    static QString newLane();
    enum class ItemChange { Trash, Restore, Remove };
    // The trash, restore and delete routes: the request, then the caches and the cached answer.
    QCoro::Task<void> changeItems(const char *method, QString path, QByteArray body, QStringList ids,
                                  ItemChange change);
    // One row of the offline store changed in one job of its writer; a failure leaves it as it was.
    // Each for the account of the write that makes it (`owner`), refused once that has signed out.
    QCoro::Task<void> editOfflineRow(const char *what, CacheOwner owner, StoredRowKind kind, QString id,
                                     VaultCacheService::RowEdit edit);
    // A folder as the server answered it.
    QCoro::Task<void> keepFolderInOfflineCopy(CacheOwner owner, QJsonObject answer);
    // A folder or collection gone, and with it every item's mention of it.
    QCoro::Task<void> removeListedFromOfflineCopy(CacheOwner owner, StoredRowKind kind, QString id);
    QCoro::Task<void> patchSyncCacheCiphers(CacheOwner owner, QStringList ids, std::optional<QString> deletedDate);
    QCoro::Task<void> removeFromSyncCache(CacheOwner owner, QStringList ids);

    VaultApiClient &m_api;
    VaultCryptoService &m_crypto;
    VaultCacheService &m_cache;
    WorkerRunner &m_workers;
    VaultDecryptor &m_decryptor;
    OutboxDelivery &m_delivery;
    Clock &m_clock;
    struct SeenRevision
    {
        quint64 rawGeneration; // valid while the decryptor's records are those of this count
        QString revisionDate;
    };
    QHash<QString, SeenRevision> m_savedRevisions;
};
