#pragma once

#include "core/config/server_config.h"
#include "features/server_vault/data/outbox_delivery.h"
#include "features/server_vault/data/vault_repository.h"
#include "features/server_vault/data/vault_api_client.h"
#include "features/server_vault/data/vault_decryptor.h"
#include "features/server_vault/data/vault_item_writer.h"
#include "features/server_vault/data/server_vault_sync.h"

#include <functional>
#include <optional>

class SecureStorageService;
class VaultCacheService;
class VaultCryptoService;
class WorkerRunner;

// The server mode's vault, in three parts with one job each: the server sync fetches and keeps the
// encrypted vault and the offline write queue, the decryptor turns it into names and items and
// caches them, the item writer sends changes; the three reach the server through one API client.
// Lives for the process; a lock or sign-out empties the caches (clearDecrypted). UI thread only.
class ServerVaultRepository : public VaultRepository
{
public:
    // `config` gives the server configuration of the moment, none while it loads or failed.
    // `answerWorkers` reads each sync answer and decrypts its names; `workers` runs the chunks
    // of the background decryption and everything else.
    ServerVaultRepository(std::function<std::optional<ServerConfig>()> config, SecureStorageService &storage,
                          VaultCryptoService &crypto, VaultCacheService &cache, WorkerRunner &workers,
                          WorkerRunner &answerWorkers);

    static constexpr int kSyncFirstByteFloorMs = ServerVaultSync::kSyncFirstByteFloorMs;
    static constexpr int kDecryptChunkSize = VaultDecryptor::kDecryptChunkSize;
    // For tests, which cannot wait minutes for the first byte of an answer.
    void setSyncFirstByteFloorMs(int ms) { m_sync.setSyncFirstByteFloorMs(ms); }

    QCoro::Task<SyncResult> sync() override;
    QCoro::Task<void> backgroundDecryptBatch(
        QStringList ids,
        std::function<void(const QString &, const std::shared_ptr<const VaultItem> &)> onItem) override;
    QCoro::Task<std::optional<VaultItem>> decryptFull(QString id) override;
    void clearDecrypted() override;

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
    QCoro::Task<QList<RefusedWrite>> refusedWrites() override;
    QCoro::Task<void> keepRefusedAsNew(qint64 id) override;
    QCoro::Task<void> discardRefused(qint64 id) override;

protected:
    // For measuring how many copies of an item exist.
    const VaultDecryptor &decryptor() const { return m_decryptor; }

private:
    VaultApiClient m_api;
    // The one way the account's changes go to the server, for the writer and the sync alike.
    OutboxDelivery m_delivery;
    VaultDecryptor m_decryptor;
    ServerVaultSync m_sync;
    VaultItemWriter m_writer;
    // A service of the root container, alive as long as this repository.
    VaultCacheService &m_cache;
};
