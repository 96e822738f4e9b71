#pragma once

#include "features/server_vault/domain/item_fate_change.h"
#include "features/vault/domain/vault_store.h"

#include <QPointer>

class ServerVaultNotifier;

// The server vault: its state is the vault notifier's, every write of it is this store's. They
// go through the repository (the offline store and the outbox behind it) and are published into
// the notifier's state of the session they began in. What only a server vault offers, it offers
// itself; its sync, sign-out and refused changes are the notifier's.
class ServerVaultStore : public VaultStore, public ServerVaultActions
{
public:
    explicit ServerVaultStore(ProviderContainer &container);

    // The session is the server lock's, and ends with the sign-in.
    void lock() override;
    bool isLoaded() const override;

    QCoro::Task<DecryptedItems> decryptAll(Progress progress) override;
    QList<VaultItem> decryptedItems() const override;
    // Read in place from the state: the items not kept are not copied.
    QList<VaultItem> firstDecryptedItems(const std::function<bool(const VaultItem &)> &keep,
                                         qsizetype most) const override;
    std::optional<VaultItem> decryptedItem(const QString &id) const override;
    QCoro::Task<std::optional<VaultItem>> ensureDecrypted(QString id) override;

    // While the repository works the state says it is saving; then the item is listed, decrypted
    // and announced (itemSaved). Fails with "vault_not_loaded" while the vault is not loaded.
    QCoro::Task<VaultItem> create(VaultItem item) override;
    QCoro::Task<> save(VaultItem item) override;
    // Shows at once, and is taken back when the server refuses it; the refusal is not passed on.
    QCoro::Task<> toggleFavorite(QString id) override;
    // Each created item is listed as the server answers it.
    std::unique_ptr<BulkScope> bulkWrites() override { return nullptr; }

    // Sent to the server even while the vault is not loaded; the item shown is announced gone
    // after (shownItemLeft).
    QCoro::Task<> moveToTrash(QString id) override;
    QCoro::Task<> restore(QString id) override;
    QCoro::Task<> deleteForever(QString id) override;

    QList<VaultFolder> folders() const override;
    // Fails with "vault_not_loaded" while the vault is not loaded.
    QCoro::Task<VaultFolder> createFolder(QString name) override;

    QCoro::Task<> complete() override { co_return; }
    QCoro::Task<> refresh() override;
    std::optional<VaultStatisticsJob> watchStatistics(Ref &ref) const override;

    VaultBrowsing::Features browsingFeatures() const override
    {
        return {.trash = true, .collections = true, .tags = true, .bulkSelection = true};
    }
    VaultPageView listing(const VaultFilter &filter) const override;
    QCoro::Task<bool> prepareListing(VaultFilter filter, std::shared_ptr<const std::atomic<bool>> cancelled) override;
    void showItem(std::optional<QString> id) override;
    ServerVaultActions *serverActions() override;

    QCoro::Task<> sync() override;
    QCoro::Task<> logout() override;
    // Nothing is sent while the vault is not loaded (or, for the bulk writes, nothing is
    // selected together).
    QCoro::Task<> bulkSoftDelete(QStringList ids) override;
    QCoro::Task<> bulkPermanentDelete(QStringList ids) override;
    QCoro::Task<> renameFolder(QString id, QString name) override;
    QCoro::Task<> deleteFolder(QString id) override;
    QCoro::Task<> deleteCollection(QString organizationId, QString collectionId) override;
    QCoro::Task<> keepRefusedAsNew(qint64 id) override;
    QCoro::Task<> discardRefused(qint64 id) override;
    // Sent whether or not the vault is loaded.
    QCoro::Task<> uploadAttachment(QString itemId, QString fileName, QByteArray bytes) override;
    QCoro::Task<QByteArray> downloadAttachment(QString itemId, AttachmentItem attachment) override;
    QCoro::Task<> deleteAttachment(QString itemId, QString attachmentId) override;

private:
    // Signed in (or signing in) and the lock, as one session state.
    VaultSession::State readSessionState() const;
    std::optional<ServerVaultStateLoaded> loaded() const;
    // Fails with "vault_not_loaded" once the container has ended.
    ServerVaultNotifier &notifier();
    // create and save.
    QCoro::Task<VaultItem> saveItem(VaultItem item, bool create);
    // moveToTrash, restore and deleteForever.
    QCoro::Task<> sendToFate(QString id, ItemFate fate);
    // The bulk writes, of the items selected together.
    QCoro::Task<> sendSelectedToFate(QStringList ids, ItemFate fate);

    QPointer<ProviderContainer> m_container;
    ProviderSubscription m_subscription;
    ProviderSubscription m_lockSubscription;
    ProviderSubscription m_signInSubscription;
    ActiveVaultProfile m_shownProfile; // of the state the page saw last
};

// The server vault's store: the vault notifier and its offline store.
std::shared_ptr<VaultStore> makeServerVaultStore(Ref &ref);
