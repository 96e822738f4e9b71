#include "features/server_vault/domain/server_vault_notifier.h"

#include "core/crypto/vault_crypto_service.h"
#include "core/error_reporter.h"
#include "core/errors.h"
#include "features/server_vault/data/offline_store/vault_cache_service.h"
#include "features/auth/domain/auth_notifier.h"
#include "features/profiles/domain/profiles_notifier.h"
#include "features/server_vault/data/server_vault_decrypting.h"
#include "features/server_vault/data/server_vault_parts_provider.h"
#include "features/server_vault/data/server_vault_syncing.h"
#include "foundation/worker/worker_runner.h"

#include <QPointer>
#include <QPromise>

#include <qcoro/qcorofuture.h>

namespace {

// `next` with the decrypted copy of item `id` in `shown` while that is still its revision: the
// detail pane goes on showing it without waiting for its decryption.
ServerVaultStateLoaded keepShownItem(const ServerVaultStateLoaded &next, const ServerVaultStateLoaded &shown,
                                     const std::optional<QString> &id)
{
    if (!id || next.fullItems().contains(*id))
        return next;
    const auto it = shown.fullItems().constFind(*id);
    if (it == shown.fullItems().cend() || !next.listsRevision(it->id, it->revisionDate))
        return next;
    return next.withFullItem(*it);
}

} // namespace

ServerVaultState ServerVaultNotifier::build()
{
    m_profileSubscription = std::make_shared<ProviderSubscription>(
        ref().container().listen(activeVaultProfileProvider, [this](const ActiveVaultProfile &profile) {
            const auto state = loaded();
            if (!state || state->activeProfile() == profile)
                return;
            setState(state->copyWith({.activeProfile = [profile] { return profile; }}));
        }));
    ref().onDispose([this] { m_profileSubscription.reset(); });
    return ServerVaultStateInitial{};
}

std::optional<ServerVaultStateLoaded> ServerVaultNotifier::loaded() const
{
    if (const ServerVaultStateLoaded *state = loadedState(this->state()))
        return *state;
    return std::nullopt;
}

bool ServerVaultNotifier::update(quint64 generation,
                                 const std::function<ServerVaultStateLoaded(const ServerVaultStateLoaded &)> &change)
{
    if (generation != m_generation)
        return false;
    const auto state = loaded();
    if (!state)
        return false;
    setState(change(*state));
    return true;
}

bool ServerVaultNotifier::update(const std::function<ServerVaultStateLoaded(const ServerVaultStateLoaded &)> &change)
{
    return update(m_generation, change);
}

ServerVaultParts &ServerVaultNotifier::serverVault()
{
    m_serverVaultUsed = true;
    return ref().read(serverVaultPartsProvider);
}

ServerVaultWriting &ServerVaultNotifier::serverWriting()
{
    return serverVault().writing;
}

QCoro::Task<int> ServerVaultNotifier::pendingWrites()
{
    VaultCacheService &cache = ref().read(vaultCacheServiceProvider);
    co_return co_await cache.countPendingWrites(cache.owner());
}

QCoro::Task<> ServerVaultNotifier::sync()
{
    if (m_runningSync && m_runningSyncGeneration == m_generation) {
        QFuture<void> joined = m_runningSync->future();
        co_await joined;
        co_return;
    }
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    m_runningSync = promise;
    m_runningSyncGeneration = m_generation;
    QPointer<ServerVaultNotifier> self(this);
    QCoro::Task<> running = runSync();
    co_await running;
    promise->finish();
    // The slot belongs to this run only: after it, the next sync sends a request of its own.
    if (self && m_runningSync == promise)
        m_runningSync.reset();
}

QCoro::Task<> ServerVaultNotifier::syncAfterWrite()
{
    if (m_runningSync) {
        QFuture<void> running = m_runningSync->future();
        co_await running;
    }
    co_await sync();
}

QCoro::Task<> ServerVaultNotifier::runSync()
{
    const quint64 generation = m_generation;
    const quint64 run = ++m_syncRun;
    // A loaded vault stays on screen, and usable, while the sync runs.
    if (!loaded())
        setState(ServerVaultStateLoading{});
    // The notifier goes with its container while a sync may still wait on the server, the offline
    // store or a worker: nothing of it is touched after that.
    QPointer<ServerVaultNotifier> self(this);
    std::optional<ServerVaultStateLoaded> next;
    std::exception_ptr failure;
    try {
        SyncResult result = co_await serverVault().syncing.sync();
        if (!self)
            co_return;
        const int pending = co_await pendingWrites();
        if (!self)
            co_return;
        const std::optional<ServerVaultStateLoaded> shown = loaded();
        QCoro::Task<ServerVaultStateLoaded> preparing = prepareLoaded(std::move(result), pending,
                                                                      ref().read(activeVaultProfileProvider),
                                                                      shown ? shown->listedFilter() : VaultFilter());
        next = co_await preparing;
    } catch (...) {
        failure = std::current_exception();
    }
    // A lock, a sign-out or a later sync meanwhile: what this one found is not the vault now.
    if (!self || generation != m_generation || run != m_syncRun)
        co_return;
    const std::optional<ServerVaultStateLoaded> shown = loaded();
    if (failure) {
        // A failed sync hides nothing: the vault shown stays, with the failure beside it.
        if (shown)
            setState(shown->withSyncFailure(failure));
        else
            setState(ServerVaultStateError{displayTextOf(failure), failure});
        co_return;
    }
    // The person may have picked another item while the sync ran.
    const auto keepShown = [this](const ServerVaultStateLoaded &made) {
        const std::optional<ServerVaultStateLoaded> now = loaded();
        return now ? keepShownItem(made, *now, m_shownItemId) : made;
    };
    next = keepShown(*next);
    if (isDecryptingShown(*next)) {
        // The sync brought another revision of the item shown, or its copy was not decrypted
        // yet: it is decrypted before the state is published, so that the detail pane goes from
        // the old revision to the new one without a wait in between.
        const QString id = *m_shownItemId;
        std::optional<VaultItem> item;
        try {
            item = co_await serverVault().decrypting.decryptFull(id);
        } catch (...) {
            // The selection's own decryption below tries again and reports what fails.
        }
        if (!self || generation != m_generation || run != m_syncRun)
            co_return;
        next = keepShown(*next);
        if (item && m_shownItemId == id && next->listsRevision(id, item->revisionDate))
            next = next->withFullItem(*item);
    }
    setState(*next);
    startBackgroundDecrypt(next->shells(), generation);
    showRefusedWrites(generation);
    if (isDecryptingShown(*next))
        launchReported(decryptShown(), QStringLiteral("item selection"));
}

QCoro::Task<ServerVaultStateLoaded> ServerVaultNotifier::prepareLoaded(SyncResult result, int pendingWrites,
                                                                       ActiveVaultProfile profile, VaultFilter listed)
{
    const bool big = result.shells.size() >= kSearchOnWorkerFrom;
    // The list is worked out for the search and filter on screen, not for an empty one the page
    // would then have to filter again.
    const auto make = [result = std::move(result), pendingWrites, profile = std::move(profile),
                       listed = std::move(listed)] {
        ServerVaultStateLoaded state = ServerVaultStateLoaded(result.shells, result.folders, result.collections,
                                                              result.isOffline, pendingWrites, profile)
                                           .withSyncNotices(result.notices)
                                           .withOfflineReason(result.offlineReason);
        state.prepareViews(listed);
        return state;
    };
    if (!big)
        co_return make();
    // The list, its name order, the counts and the tags of a big vault take more than a frame:
    // the state is made on a worker, and the UI thread only publishes it.
    QCoro::Task<ServerVaultStateLoaded> made = ref().read(workerRunnerProvider).run(make);
    co_return co_await made;
}

std::chrono::milliseconds ServerVaultNotifier::decryptPublishInterval(qsizetype items)
{
    constexpr qsizetype kItemsPerFrame = 10000;
    return kDecryptPublishInterval * std::max<qsizetype>(1, items / kItemsPerFrame);
}

struct ServerVaultNotifier::DecryptArrivals
{
    QList<std::shared_ptr<const VaultItem>> items;
    int done = 0;
    double total = 0;
    std::chrono::milliseconds interval{};
    std::unique_ptr<ClockTimer> publishTimer; // running while a publish is due
    bool publishing = false;                  // a publishArrivals runs
};

QCoro::Task<> ServerVaultNotifier::startBackgroundDecrypt(QList<VaultItemShell> shells, quint64 generation)
{
    if (shells.isEmpty())
        co_return;
    const auto idsOf = [](const QList<VaultItemShell> &listed) {
        QStringList ids;
        ids.reserve(listed.size());
        // Read through a const list: the shells are shared with the state, and a detach would
        // copy every one of them here.
        for (const VaultItemShell &s : listed)
            ids.append(s.id);
        return ids;
    };
    QPointer<ServerVaultNotifier> self(this);
    // A big vault's ids, each a touch of its own string, cost the UI thread a frame just as the
    // first full state reaches the page: they are listed on a worker.
    const bool big = shells.size() >= kSearchOnWorkerFrom;
    QStringList ids;
    if (big) {
        QCoro::Task<QStringList> listing = ref().read(workerRunnerProvider).run([shells, idsOf] {
            return idsOf(shells);
        });
        ids = co_await listing;
        if (!self || generation != m_generation)
            co_return;
    } else {
        ids = idsOf(shells);
    }
    // What arrived is published together at most once per interval, and the rest at the end. A
    // state per chunk would have the page apply, filter and count the whole vault once per 50
    // items: the run would grow with the square of the vault.
    auto arrivals = std::make_shared<DecryptArrivals>();
    arrivals->total = ids.size();
    arrivals->interval = decryptPublishInterval(ids.size());
    {
        // Ends within this block, and with it the run's share of the ids.
        auto decrypting = serverVault().decrypting.backgroundDecryptBatch(
            ids, [this, arrivals, generation, self](const QString &, const std::shared_ptr<const VaultItem> &item) {
                if (!self)
                    return;
                ++arrivals->done;
                arrivals->items.append(item);
                if (arrivals->publishTimer && arrivals->publishTimer->isActive())
                    return;
                // The timer belongs to the arrivals; its callback must not keep them alive.
                const std::weak_ptr<DecryptArrivals> weak = arrivals;
                arrivals->publishTimer =
                    ref().read(clockProvider).startTimer(arrivals->interval, [self, weak, generation] {
                        if (const std::shared_ptr<DecryptArrivals> a = weak.lock(); self && a)
                            self->publishArrivals(a, generation);
                    });
            });
        co_await decrypting;
    }
    arrivals->publishTimer.reset();
    if (!self)
        co_return;
    publishArrivals(arrivals, generation);
    if (big) {
        // Letting go of the ids is as much a pass over the vault as listing them was.
        launchReported(ref().read(workerRunnerProvider).run([released = std::exchange(ids, {})]() mutable {
            released = QStringList();
        }),
                       QStringLiteral("background decryption"));
    }
    // The platform's auto-fill, widget and watch caches do nothing on this platform.
}

QCoro::Task<> ServerVaultNotifier::publishArrivals(std::shared_ptr<DecryptArrivals> arrivals, quint64 generation)
{
    if (arrivals->publishing)
        co_return;
    arrivals->publishing = true;
    QPointer<ServerVaultNotifier> self(this);
    while (!arrivals->items.isEmpty() && self && generation == m_generation) {
        QList<std::shared_ptr<const VaultItem>> items = std::exchange(arrivals->items, {});
        QCoro::Task<> publishing = publishDecrypted(std::move(items), arrivals->done / arrivals->total, generation);
        co_await publishing;
    }
    arrivals->publishing = false;
}

QCoro::Task<> ServerVaultNotifier::publishDecrypted(QList<std::shared_ptr<const VaultItem>> items, double progress,
                                                    quint64 generation)
{
    QPointer<ServerVaultNotifier> self(this);
    // An item decrypted for an older revision would overwrite what a later sync listed.
    const auto listed = [&items](const ServerVaultStateLoaded &state) {
        QList<std::shared_ptr<const VaultItem>> current;
        current.reserve(items.size());
        for (const std::shared_ptr<const VaultItem> &item : items)
            if (state.listsRevision(item->id, item->revisionDate))
                current.append(item);
        return current;
    };
    // A state published meanwhile with other shells or decrypted items (a selection, a write, a
    // sync) is not the one the items were made ready for: they are made ready again from it.
    constexpr int kAttempts = 3;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const std::optional<ServerVaultStateLoaded> state = loaded();
        if (!state || generation != m_generation)
            co_return;
        // Which items the state lists at their revision is found with the rest, on the worker
        // for a big vault: looking thousands of them up costs the UI thread more than a frame.
        auto prepared = std::make_shared<ServerVaultStateLoaded::PreparedItems>(state->prepareFullItems(items, true));
        const bool big = state->shells().size() >= kSearchOnWorkerFrom;
        if (!big) {
            prepared->run();
        } else {
            QCoro::Task<> running = ref().read(workerRunnerProvider).run([prepared] { prepared->run(); });
            co_await running;
            if (!self || generation != m_generation)
                co_return;
        }
        if (prepared->isEmpty())
            co_return;
        const std::optional<ServerVaultStateLoaded> now = loaded();
        if (!now)
            co_return;
        if (const std::optional<ServerVaultStateLoaded> next = now->withPreparedItems(*prepared)) {
            setState(next->copyWith({.decryptProgress = progress}));
            // What the new texts replaced holds an entry per shell: letting it go costs a pass
            // over the vault, which is the worker's.
            if (big)
                launchReported(ref().read(workerRunnerProvider).run([released = std::move(prepared)]() mutable {
                    released.reset();
                }),
                               QStringLiteral("background decryption"));
            co_return;
        }
    }
    // The vault changes faster than the items are made ready: they are added here, once.
    const std::optional<ServerVaultStateLoaded> state = loaded();
    if (!state || generation != m_generation)
        co_return;
    if (const QList<std::shared_ptr<const VaultItem>> current = listed(*state); !current.isEmpty())
        setState(state->withFullItems(current).copyWith({.decryptProgress = progress}));
}

QCoro::Task<std::optional<VaultItem>> ServerVaultNotifier::ensureFullyDecrypted(QString id)
{
    const auto state = loaded();
    if (!state)
        co_return std::nullopt;
    if (const auto it = state->fullItems().constFind(id); it != state->fullItems().cend())
        co_return *it;
    const quint64 generation = m_generation;
    QPointer<ServerVaultNotifier> self(this);
    const std::optional<VaultItem> item = co_await serverVault().decrypting.decryptFull(id);
    if (item && self)
        update(generation, [&](const ServerVaultStateLoaded &now) { return now.withFullItem(*item); });
    co_return item;
}

QCoro::Task<> ServerVaultNotifier::copyToClipboard(QString text)
{
    ref().read(secretClipboardProvider).copy(text);
    co_return;
}

void ServerVaultNotifier::reset()
{
    ++m_generation;
    m_shownItemId.reset();
    // A server vault this notifier never asked holds nothing decrypted for it; making one here
    // would open the cache at every lock.
    if (m_serverVaultUsed)
        serverVault().decrypting.clearDecrypted();
    setState(ServerVaultStateInitial{});
}

QCoro::Task<> ServerVaultNotifier::endAccount()
{
    // The offline store refuses every later call of the account: a save or sync answered after
    // the sign-out lands in no account's rows, outbox or key.
    QCoro::Task<void> ending = ref().read(vaultCacheServiceProvider).endOwner();
    co_await ending;
}

QCoro::Task<> ServerVaultNotifier::logout()
{
    // The keys go first: nothing may decrypt while the sign-out waits for the store.
    ref().read(vaultCryptoServiceProvider).clearKeys();
    QPointer<ServerVaultNotifier> self(this);
    co_await ref().read(authNotifierProvider.notifier).logout();
    // A damaged cache an earlier version set aside still holds this account's vault.
    co_await VaultCacheService::wipeDamagedCopy();
    if (self)
        reset();
}
