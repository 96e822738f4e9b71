#pragma once

#include "core/services/secret_clipboard.h"
#include "features/auth/domain/account_vault.h"
#include "features/server_vault/data/sync_result.h"
#include "features/server_vault/domain/server_vault_state.h"
#include "features/vault/domain/big_vault.h"
#include "features/vault/domain/vault_page_view.h"
#include "foundation/state/state.h"
#include "platform/clock/clock.h"

#include <QCoroTask>

#include <atomic>
#include <memory>
#include <vector>

struct ServerVaultParts;
class ServerVaultWriting;
template<typename T>
class QPromise;

// Owns the server-mode vault state: sync, background decryption, the item the page shows and the
// clipboard. Every change after a wait is applied to the state found then, and only within the
// session (generation) in which it started: a lock or sign-out ends a session, so nothing
// decrypted or saved before it is published after it. The page's filter and selection are the
// page's (VaultBrowsing); every write is the server store's, which publishes it through a
// ServerVaultWriteScope.
class ServerVaultNotifier : public Notifier<ServerVaultState>
{
public:
    // One sync at a time: asked for while one runs, it joins that one (one request to the server)
    // and completes when it has published.
    QCoro::Task<> sync();
    QCoro::Task<std::optional<VaultItem>> ensureFullyDecrypted(QString id);

    // What the page lists (server_vault_notifier_browsing.cpp): the state with the list of this
    // filter.
    VaultPageView listing(const VaultFilter &filter) const;
    // The item the page shows: decrypted now when it was not yet, and its new revision decrypted
    // before a sync's state is published, so the detail pane never waits in between.
    QCoro::Task<> showItem(std::optional<QString> id);
    // The list of this filter worked out on a worker for a big vault and published with the
    // state; see VaultStore::prepareListing.
    QCoro::Task<bool> prepareListing(VaultFilter filter, std::shared_ptr<const std::atomic<bool>> cancelled);

    // Copies a secret through the app's one secret clipboard (emptied 30 s later, and on lock,
    // sign-out and quit, unless it holds something else then).
    QCoro::Task<> copyToClipboard(QString text);

    void reset();
    // Ends the signed-in account's use of the offline store (see AccountVault::endAccount).
    QCoro::Task<> endAccount();
    QCoro::Task<> logout();
    // What a sign-out would leave unsent, read from the offline store (also while locked); none
    // when it cannot be read.
    QCoro::Task<UnsentChanges> unsentChanges();

    // An offline change the server refused: created as a new item (then the vault is synced),
    // or dropped. A failure passes to the caller; the change stays then.
    QCoro::Task<> keepRefusedAsNew(qint64 id);
    QCoro::Task<> discardRefused(qint64 id);

    static constexpr std::chrono::seconds kClipboardClearDelay = SecretClipboard::kClearDelay;
    // The background decryption publishes what arrived at most this often: once a frame, and
    // for a big vault less often (decryptPublishInterval).
    static constexpr std::chrono::milliseconds kDecryptPublishInterval{16};
    // Every publish costs the page and the search texts a pass over the vault, and a vault's
    // decryption takes time in proportion to its size: publishing once a frame, the passes
    // would grow with the square of the vault. The interval grows with the vault instead (a
    // 100,000-item vault publishes about every 160 ms), so that they grow with it alone.
    static std::chrono::milliseconds decryptPublishInterval(qsizetype items);
    // From this many items on, a search runs on the worker pool: filtering the whole vault on
    // the UI thread would cost more than a frame per key. The list follows when it is done.
    static constexpr qsizetype kSearchOnWorkerFrom = kBigVaultFrom;

protected:
    ServerVaultState build() override;

private:
    std::optional<ServerVaultStateLoaded> loaded() const;
    // Publishes the change when the state is loaded and the session is still `generation`; true
    // when it did.
    bool update(quint64 generation,
                const std::function<ServerVaultStateLoaded(const ServerVaultStateLoaded &)> &change);
    bool update(const std::function<ServerVaultStateLoaded(const ServerVaultStateLoaded &)> &change);
    // The loaded state of a sync's result with the views a screen reads first worked out, on a
    // worker for a big vault.
    QCoro::Task<> runSync();
    // After a write: a sync that began before it may have missed it, so this one waits for it to
    // end and then asks anew.
    QCoro::Task<> syncAfterWrite();
    // The new state with the list of `listed`, the filter on screen, worked out.
    QCoro::Task<ServerVaultStateLoaded> prepareLoaded(SyncResult result, int pendingWrites, ActiveVaultProfile profile,
                                                      VaultFilter listed);
    QCoro::Task<> startBackgroundDecrypt(QList<VaultItemShell> shells, quint64 generation);
    struct DecryptArrivals;
    // Publishes what the background decryption handed over and is not published yet, until
    // nothing is left; what arrives while it runs is published by the same run.
    QCoro::Task<> publishArrivals(std::shared_ptr<DecryptArrivals> arrivals, quint64 generation);
    // Adds decrypted items to the loaded state of `generation`. For a big vault the next map and
    // the items' search texts are made on a worker: the UI thread only publishes them.
    QCoro::Task<> publishDecrypted(QList<std::shared_ptr<const VaultItem>> items, double progress, quint64 generation);
    QCoro::Task<int> pendingWrites();
    // Publishes the refused offline changes into the loaded state of `generation`.
    QCoro::Task<> showRefusedWrites(quint64 generation);
    QCoro::Task<> decryptShown();
    // The item shown is listed by `state` and not decrypted in it.
    bool isDecryptingShown(const ServerVaultStateLoaded &state) const;
    ServerVaultParts &serverVault();
    // What the store's writes need (through ServerVaultWriteScope). A write shows its change
    // only in the session it began in: a lock or sign-out starts the next one, and nothing saved
    // before it appears after it.
    friend class ServerVaultWriteScope;
    // The session a write starting now belongs to.
    quint64 writeSession() const { return m_generation; }
    // The server writes go through this; what they decrypt on the way is cleared at the next lock.
    ServerVaultWriting &serverWriting();
    // Applies the change to the state found now, when that is loaded and still of `session`.
    bool publishWrite(quint64 session, const ServerVaultChange &change) { return update(session, change); }

    quint64 m_generation = 0;
    quint64 m_syncRun = 0; // counts the syncs started: only the latest one publishes
    // The running sync's end and its session; a sync asked for in the same session joins it.
    std::shared_ptr<QPromise<void>> m_runningSync;
    quint64 m_runningSyncGeneration = 0;
    bool m_serverVaultUsed = false;
    std::optional<QString> m_shownItemId; // the item the page shows
    std::shared_ptr<ProviderSubscription> m_profileSubscription;
};

inline const NotifierProvider<ServerVaultNotifier> serverVaultNotifierProvider;
