#pragma once

#include "features/server_vault/domain/server_vault_state.h"
#include "features/vault/domain/vault_store.h"

#include <QStringList>

// A vault store for tests of the code that reads and changes the vault through it. On its own it
// keeps its items and folders in memory, and the page's view of it (`v`), filtered the way the
// server vault's state filters; in front of a real store (`behind`) it records what it is given
// and passes everything on, so that a test can watch or hold the saves of a screen that
// otherwise works on a real vault.
class FakeVaultStore : public VaultStore, private ServerVaultActions
{
public:
    using StoreHook = std::function<QCoro::Task<>(VaultItem)>;

    explicit FakeVaultStore(std::shared_ptr<VaultStore> behind = {});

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
    QString failingCode = kFailingCode;
    int refreshes = 0;
    // When set, create() and save() run this instead of storing the item (to fail, or to wait).
    StoreHook onStore;

    // On its own: what the vault lists with no filter (listing() filters it for any other). An id
    // the view lists as decrypted reads as its shell unless `items` holds it.
    VaultPageView v;
    // On its own: the items the page showed and the server's actions it was asked for, in order
    // ("select:id" or "select:<none>", "sync", …).
    QStringList calls;
    // On its own: offers the server's own actions (recorded in `calls`); without, it is a vault
    // with none, as the local vault.
    bool withServerActions = false;

    // The view loaded with these entries (all decrypted unless told otherwise), then published.
    void load(QList<VaultItemShell> shells, QList<VaultFolder> folders = {}, bool decryptAll = true);
    // The id reads as decrypted.
    void markDecrypted(const QString &id);
    // The view filtered again, and changed() emitted.
    void publish();
    // On its own: a lock, as the stores report one: nothing stays loaded or decrypted, the session
    // is locked, then sessionEnded() and changed() are emitted.
    void endSession();
    // On its own: the session in this state.
    void setSession(State state) { setSessionState(state); }
    // On its own: the session counts the idle time of `container`'s auto-lock minutes.
    void countIdleTime(ProviderContainer &container) { countIdleTimeIn(container); }
    // On its own: what lock() does when set, in place of endSession().
    std::function<void()> onLock;
    static VaultItemShell shell(const QString &id, const QString &name, std::optional<QString> folder = {},
                                CipherType type = CipherType::Login, bool trashed = false);
    // The list and the tags made again from `v`, the way the server vault's state makes them:
    // every publish is a copy of the previous state.
    void refilter();

    // On its own, the session starts open and its lock is endSession() (or onLock).
    void lock() override;
    void noteActivity() override;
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
    VaultBrowsing::Features browsingFeatures() const override;
    VaultPageView listing(const VaultFilter &filter) const override;
    void showItem(std::optional<QString> id) override;
    ServerVaultActions *serverActions() override;
    VaultPaging *paging() override { return m_behind ? m_behind->paging() : nullptr; }

private:
    void failIfFailing(const QString &id) const;

    QCoro::Task<> sync() override;
    QCoro::Task<> logout() override;
    QCoro::Task<> bulkSoftDelete(QStringList ids) override;
    QCoro::Task<> bulkPermanentDelete(QStringList ids) override;
    QCoro::Task<> renameFolder(QString id, QString name) override;
    QCoro::Task<> deleteFolder(QString id) override;
    QCoro::Task<> deleteCollection(QString organizationId, QString id) override;
    QCoro::Task<> keepRefusedAsNew(qint64 id) override;
    QCoro::Task<> discardRefused(qint64 id) override;
    QCoro::Task<> uploadAttachment(QString itemId, QString fileName, QByteArray bytes) override;
    QCoro::Task<QByteArray> downloadAttachment(QString itemId, AttachmentItem attachment) override;
    QCoro::Task<> deleteAttachment(QString itemId, QString attachmentId) override;

    std::shared_ptr<VaultStore> m_behind;
    ServerVaultStateLoaded m_state{{}, {}, {}, false, 0, nullptr};
};
