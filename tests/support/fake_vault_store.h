#pragma once

#include "features/vault/domain/vault_store.h"

#include <QStringList>

// A vault store for tests of the code that reads and changes the vault through it. On its own it
// keeps its items and folders in memory; in front of a real store (`behind`) it records what it
// is given and passes everything on, so that a test can watch or hold the saves of a screen that
// otherwise works on a real vault.
class FakeVaultStore : public VaultStore
{
public:
    using StoreHook = std::function<QCoro::Task<>(VaultItem)>;

    explicit FakeVaultStore(std::shared_ptr<VaultStore> behind = {});

    bool local = false;
    bool loaded = true;
    QList<VaultItem> items;
    QList<VaultFolder> folderList;
    // Every item given to create() or save(), in order.
    QList<VaultItem> stored;
    QStringList trashed;
    QStringList restored;
    QStringList deletedForever;
    QStringList favoriteToggled;
    // Moving this id to the trash, restoring it or deleting it fails (once recorded), as a
    // server's answer that was not the API's fails.
    QString failingId;
    static inline const QString kFailingCode = QStringLiteral("write_answer_unrecognised");
    int refreshes = 0;
    // When set, create() and save() run this instead of storing the item (to fail, or to wait).
    StoreHook onStore;

    bool isLocal() const override { return m_behind ? m_behind->isLocal() : local; }
    bool isLoaded() const override { return m_behind ? m_behind->isLoaded() : loaded; }
    QCoro::Task<DecryptedItems> decryptAll(Progress progress = {}) override;
    QList<VaultItem> decryptedItems() const override { return m_behind ? m_behind->decryptedItems() : items; }
    std::optional<VaultItem> decryptedItem(const QString &id) const override;
    QCoro::Task<std::optional<VaultItem>> ensureDecrypted(QString id) override;
    QCoro::Task<> toggleFavorite(QString id) override;
    QCoro::Task<VaultItem> create(VaultItem item) override;
    QCoro::Task<> save(VaultItem item) override;
    std::unique_ptr<BulkScope> bulkWrites() override { return m_behind ? m_behind->bulkWrites() : nullptr; }
    QCoro::Task<> moveToTrash(QString id) override;
    QCoro::Task<> restore(QString id) override;
    QCoro::Task<> deleteForever(QString id) override;
    QList<VaultFolder> folders() const override { return m_behind ? m_behind->folders() : folderList; }
    QCoro::Task<VaultFolder> createFolder(QString name) override;
    QCoro::Task<> complete() override;
    QCoro::Task<> refresh() override;
    std::optional<VaultStatisticsJob> watchStatistics(Ref &ref) const override;
    // On its own the page sees no vault through it.
    VaultBrowsing &browsing() override { return m_behind ? m_behind->browsing() : m_noBrowsing; }
    ServerVaultActions *serverActions() override { return m_behind ? m_behind->serverActions() : nullptr; }
    VaultPaging *paging() override { return m_behind ? m_behind->paging() : nullptr; }

private:
    void failIfFailing(const QString &id) const;

    std::shared_ptr<VaultStore> m_behind;
    VaultBrowsing m_noBrowsing{nullptr};
};
