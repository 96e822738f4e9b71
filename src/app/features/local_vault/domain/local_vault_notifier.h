#pragma once

#include "features/local_vault/domain/local_page_merge.h"
#include "features/local_vault/domain/local_vault_state.h"
#include "foundation/state/notifier.h"
#include "platform/clock/clock.h"

#include <QCoroTask>

class LocalCrypto;
class LocalVaultDb;

// Owns the state of the local vault: loads it page by page from the database after the keys
// were derived, and locks on request (the vault session's idle count asks too, as in server
// mode). The writes are the local vault's store's (LocalVaultStore), which publishes them into
// this state.
class LocalVaultNotifier : public Notifier<LocalVaultState>
{
    Q_OBJECT
public:
    static constexpr int kPageSize = 200;
    // Merges of a page started again off the UI thread because writes landed meanwhile; the next
    // merge runs on the UI thread so that a stream of writes cannot hold a page back for ever.
    static constexpr int kMergeAttempts = 3;

    // Never fails: a failure becomes LocalVaultError.
    QCoro::Task<> unlock();
    // Reads the next `rows` rows after those loaded.
    QCoro::Task<> loadMore(int rows = kPageSize);
    // Pages of growing size, each as large as what is loaded: every loaded item is copied and
    // redrawn a bounded number of times, where pages of one size would do it once per page.
    QCoro::Task<> ensureAllLoaded();
    void lock();
    // Copies a secret through the app's one secret clipboard (emptied 30 s later, and on lock,
    // sign-out and quit, unless it holds something else then).
    QCoro::Task<> copyToClipboard(QString text);

protected:
    LocalVaultState build() override { return LocalVaultLocked{}; }

private:
    // The store's writes publish into the state of the session they began in.
    friend class LocalVaultStore;
    quint64 writeSession() const { return m_generation; }
    // Publishes `next` when the vault is still loaded in `session`; true when it did.
    bool publishWrite(quint64 session, LocalVaultLoaded next);

    std::optional<LocalVaultLoaded> loadedState() const;
    // True while the vault is loaded in the session `generation`.
    bool stillLoaded(quint64 generation) const;
    void endPageMerge();
    // For a write to an item that is not listed: records it when the item is in the page being
    // merged, which is then listed with the write applied. True when recorded.
    bool editPageInMerge(const QString &id, const std::optional<VaultItem> &item);
    LocalCrypto &vaultCrypto();
    LocalVaultDb &vaultDb();

    // Bumped by every unlock and lock, so work of an ended session never publishes.
    quint64 m_generation = 0;
    // The ids of the page being merged off the UI thread, and the writes to its items since.
    QStringList m_pageInMergeIds;
    LocalPageEdits m_pageEdits;
    quint64 m_pageEditCount = 0;
};

inline const NotifierProvider<LocalVaultNotifier> localVaultNotifierProvider;
