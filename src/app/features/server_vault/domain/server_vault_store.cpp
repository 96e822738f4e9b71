/*
 * Connects the vault page to the server vault's notifier: requests go down to it, and its state
 * changes come back as the store's signals. The constructor subscribes to the notifier, the lock
 * and the sign-in; the last two are merged into one session state. Reads take the notifier's
 * loaded state and give an empty result when there is none. The container is held weakly and may
 * end before the store, so it is tested before use, and again after a wait where the code still
 * needs it.
 */
#include "features/server_vault/domain/server_vault_store.h"

#include "core/error_reporter.h"
#include "core/errors.h"
#include "features/auth/domain/auth_notifier.h"
#include "features/lock/domain/lock_notifier.h"
#include "features/server_vault/domain/server_vault_notifier.h"
#include "features/server_vault/domain/server_vault_state_statistics.h"
#include "foundation/state/provider_container.h"

namespace {

// Thrown by decryptAll when the vault is not loaded at its start, after one of its waits or at its
// end.
StateError notUnlocked()
{
    return StateError(QStringLiteral("Vault not unlocked"));
}

} // namespace

ServerVaultStore::ServerVaultStore(ProviderContainer &container) : m_container(&container)
{
    // The order of the signals matters: a changed profile drops the shown item before the new
    // contents are announced, and the general changed() comes last, for loading and error states
    // too.
    m_subscription = container.listen(serverVaultNotifierProvider, [this](const ServerVaultState &state) {
        // The notifier returns to its initial state on a lock and on sign-out.
        if (std::holds_alternative<ServerVaultStateInitial>(state))
            Q_EMIT sessionEnded();
        if (const ServerVaultStateLoaded *loaded = loadedState(state)) {
            // Another profile shows other items: none stays shown.
            if (loaded->activeProfile() != m_shownProfile) {
                // Stored before the signal, so that a slot which leads to another state of the
                // same profile does not announce the item gone twice.
                m_shownProfile = loaded->activeProfile();
                Q_EMIT shownItemLeft(false);
            }
            Q_EMIT contentsChanged(loaded->contents());
        }
        Q_EMIT changed();
    });
    countIdleTimeIn(container);
    // Both listeners ignore the value they are handed and read lock and sign-in again, because the
    // session state depends on the pair.
    m_lockSubscription = container.listen(lockNotifierProvider,
                                          [this](LockState) { setSessionState(readSessionState()); });
    m_signInSubscription = container.listen(
        authNotifierProvider, [this](const AsyncValue<AuthState> &) { setSessionState(readSessionState()); });
    // Sets the state the session has now, without waiting for the first lock or sign-in change.
    setSessionState(readSessionState());
}

// The lock is asked first and wins: unlocked with a sign-in still loading gives Open, not
// Unlocking.
VaultSession::State ServerVaultStore::readSessionState() const
{
    if (!m_container)
        return State::Ended;
    // The keys are in memory: open, whatever the sign-in shows meanwhile.
    if (m_container->read(lockNotifierProvider) == LockState::Unlocked)
        return State::Open;
    const AsyncValue<AuthState> signIn = m_container->read(authNotifierProvider);
    // Reached only while not unlocked. A sign-in without a value counts as Locked, and testing
    // that first keeps value() from being called on nothing.
    if (!signIn.hasValue() || std::holds_alternative<AuthStateAuthenticated>(signIn.value()))
        return State::Locked;
    const AuthState &now = signIn.value();
    // Waiting for the second factor is still signing in, so it gives Unlocking; the sign-in states
    // left over give Ended.
    const bool signingIn = std::holds_alternative<AuthStateLoading>(now)
                           || std::holds_alternative<AuthStateTwoFactorRequired>(now);
    return signingIn ? State::Unlocking : State::Ended;
}

void ServerVaultStore::lock()
{
    if (m_container)
        m_container->read(lockNotifierProvider.notifier).lock();
}

VaultPageView ServerVaultStore::listing(const VaultFilter &filter) const
{
    return m_container ? m_container->read(serverVaultNotifierProvider.notifier).listing(filter) : VaultPageView();
}

// Does not touch this object after its wait: the container may end, and this with it.
QCoro::Task<bool> ServerVaultStore::prepareListing(VaultFilter filter,
                                                   std::shared_ptr<const std::atomic<bool>> cancelled)
{
    if (!m_container)
        co_return false;
    QCoro::Task<bool> preparing =
        m_container->read(serverVaultNotifierProvider.notifier).prepareListing(std::move(filter), std::move(cancelled));
    co_return co_await preparing;
}

// Returns without waiting for the selection to finish; the task is handed to launchReported under
// this label.
void ServerVaultStore::showItem(std::optional<QString> id)
{
    if (m_container)
        launchReported(m_container->read(serverVaultNotifierProvider.notifier).showItem(std::move(id)),
                       QStringLiteral("item selection"));
}

bool ServerVaultStore::isLoaded() const
{
    return m_container
           && std::holds_alternative<ServerVaultStateLoaded>(m_container->read(serverVaultNotifierProvider));
}

// Works in three steps: notes the ids not yet decrypted, decrypts them one at a time, then builds
// the result from the state as it is after the last wait.
QCoro::Task<VaultStore::DecryptedItems> ServerVaultStore::decryptAll(Progress progress)
{
    // Held through the waits: the container may end meanwhile.
    const QPointer<ProviderContainer> container = m_container;
    if (!container || !std::holds_alternative<ServerVaultStateLoaded>(container->read(serverVaultNotifierProvider)))
        throw notUnlocked();
    ServerVaultNotifier &notifier = container->read(serverVaultNotifierProvider.notifier);
    QStringList missing;
    int total = 0;
    {
        // The copy lives only in this block, so the waits below do not hold on to an old state;
        // just the ids and the total are carried over.
        const ServerVaultState state = container->read(serverVaultNotifierProvider);
        const ServerVaultStateLoaded &now = std::get<ServerVaultStateLoaded>(state);
        total = int(now.shells().size());
        for (const VaultItemShell &shell : now.shells()) {
            if (!now.fullItems().contains(shell.id))
                missing.append(shell.id);
        }
    }
    // Usually the background pass is done and nothing is missing; otherwise the rest is
    // decrypted now instead of being judged by an incomplete picture.
    int done = total - int(missing.size());
    // With 10 shells of which 7 are decrypted, this reports 7 of 10, and the loop then reports 8,
    // 9 and 10.
    if (progress)
        progress(done, total);
    for (const QString &id : missing) {
        QCoro::Task<std::optional<VaultItem>> decrypted = notifier.ensureFullyDecrypted(id);
        // The returned item is not used, since the notifier's state is read at the end. An id that
        // gives no item still counts as a step.
        co_await decrypted;
        // A lock or sign-out during the wait ends the run here, before the notifier reference is
        // used again.
        if (!container || !std::holds_alternative<ServerVaultStateLoaded>(container->read(serverVaultNotifierProvider)))
            throw notUnlocked();
        if (progress)
            progress(++done, total);
    }
    const ServerVaultState state = container->read(serverVaultNotifierProvider);
    const auto *now = std::get_if<ServerVaultStateLoaded>(&state);
    if (!now)
        throw notUnlocked();
    // In the order of the vault's list, which a hash of decrypted items does not keep.
    DecryptedItems result;
    result.items.reserve(now->shells().size());
    // Shells that still have no decrypted item are returned apart, so the caller can tell an
    // incomplete result from a complete one.
    for (const VaultItemShell &shell : now->shells()) {
        const auto it = now->fullItems().constFind(shell.id);
        if (it != now->fullItems().cend())
            result.items.append(*it);
        else
            result.undecryptable.append(shell);
    }
    co_return result;
}

QList<VaultItem> ServerVaultStore::decryptedItems() const
{
    const std::optional<ServerVaultStateLoaded> now = m_container ? loaded() : std::nullopt;
    return now ? now->items() : QList<VaultItem>();
}

// Walks the items in the order they were added and stops once enough are kept: with most at 2,
// nothing after the second match is tested. Zero keeps none; a negative number is never reached
// and so sets no limit.
QList<VaultItem> ServerVaultStore::firstDecryptedItems(const std::function<bool(const VaultItem &)> &keep,
                                                       qsizetype most) const
{
    QList<VaultItem> kept;
    if (!m_container)
        return kept;
    // Points into the notifier's own state, not a copy, so keep must not cause a new state to be
    // published during the loop.
    const auto *now = std::get_if<ServerVaultStateLoaded>(
        &m_container->read(serverVaultNotifierProvider.notifier).state());
    if (!now)
        return kept;
    const VaultItemMap &items = now->fullItems();
    for (const QString &id : now->fullItemOrder()) {
        if (kept.size() == most)
            break;
        if (const auto found = items.constFind(id); found != items.cend() && keep(*found))
            kept.append(*found);
    }
    return kept;
}

std::optional<VaultItem> ServerVaultStore::decryptedItem(const QString &id) const
{
    if (!m_container)
        return std::nullopt;
    const auto *now = std::get_if<ServerVaultStateLoaded>(
        &m_container->read(serverVaultNotifierProvider.notifier).state());
    if (!now)
        return std::nullopt;
    // The item is copied out, so the caller's value outlives the state it came from.
    const auto it = now->fullItems().constFind(id);
    return it == now->fullItems().cend() ? std::nullopt : std::optional<VaultItem>(*it);
}

QCoro::Task<std::optional<VaultItem>> ServerVaultStore::ensureDecrypted(QString id)
{
    // Tested here because notifier() would throw once the container has ended, while this method
    // answers with no item.
    if (!m_container)
        co_return std::nullopt;
    QCoro::Task<std::optional<VaultItem>> decrypting = notifier().ensureFullyDecrypted(std::move(id));
    co_return co_await decrypting;
}

QList<VaultFolder> ServerVaultStore::folders() const
{
    const std::optional<ServerVaultStateLoaded> now = m_container ? loaded() : std::nullopt;
    return now ? now->folders() : QList<VaultFolder>();
}

// Does not touch this object after its wait: the container may end, and this with it.
QCoro::Task<> ServerVaultStore::refresh()
{
    if (m_container)
        co_await m_container->read(serverVaultNotifierProvider.notifier).sync();
}

std::optional<VaultStatisticsJob> ServerVaultStore::watchStatistics(Ref &ref) const
{
    const ServerVaultState state = ref.watch(serverVaultNotifierProvider);
    const auto *now = std::get_if<ServerVaultStateLoaded>(&state);
    if (!now)
        return std::nullopt;
    // The job owns its snapshot and captures neither the store nor the ref, so it can run later;
    // the time to count from is given only then.
    return [snapshot = statisticsSnapshotOf(*now)](const QDateTime &at) {
        return VaultStatistics::fromSnapshot(snapshot, at);
    };
}

ServerVaultActions *ServerVaultStore::serverActions()
{
    return m_container ? this : nullptr;
}

// These touch nothing of this object after their waits: the container may end, and this with it.
QCoro::Task<> ServerVaultStore::sync()
{
    // Unlike refresh, which does nothing once the container has ended, this fails through
    // notifier().
    co_await notifier().sync();
}

QCoro::Task<> ServerVaultStore::logout()
{
    co_await notifier().logout();
}

QCoro::Task<> ServerVaultStore::keepRefusedAsNew(qint64 id)
{
    co_await notifier().keepRefusedAsNew(id);
}

QCoro::Task<> ServerVaultStore::discardRefused(qint64 id)
{
    co_await notifier().discardRefused(id);
}

// Callers must have tested m_container, which is not checked here. Gives a copy, which stays valid
// when the notifier publishes its next state.
std::optional<ServerVaultStateLoaded> ServerVaultStore::loaded() const
{
    const ServerVaultState state = m_container->read(serverVaultNotifierProvider);
    if (const auto *now = std::get_if<ServerVaultStateLoaded>(&state))
        return *now;
    return std::nullopt;
}

// Checks only that the container lives, not that a vault is loaded. The reference belongs to the
// container, so it must not be kept across a wait without testing the container again.
ServerVaultNotifier &ServerVaultStore::notifier()
{
    if (!m_container)
        throw CodedException(QStringLiteral("vault_not_loaded"));
    return m_container->read(serverVaultNotifierProvider.notifier);
}

std::shared_ptr<VaultStore> makeServerVaultStore(Ref &ref)
{
    return std::make_shared<ServerVaultStore>(ref.container());
}
