/*
 * Turns the current state into what the page lists, decrypts the item on screen, and searches a
 * big vault on the worker pool. showItem records the id that decryptShown and isDecryptingShown
 * work from. decryptShown and prepareListing note the session before they wait and publish only if
 * the notifier still exists and that session still runs. prepareListing leaves its search inside
 * the published state, where listing then picks it up through searchFor.
 */
#include "features/server_vault/domain/server_vault_notifier.h"

#include "core/error_reporter.h"
#include "features/server_vault/data/server_vault_decrypting.h"
#include "features/server_vault/data/server_vault_parts.h"
#include "foundation/worker/worker_runner.h"

#include <QPointer>

VaultPageView ServerVaultNotifier::listing(const VaultFilter &filter) const
{
    VaultPageView v;
    const ServerVaultState &now = state();
    if (std::holds_alternative<ServerVaultStateInitial>(now)) {
        v.status = VaultPageView::Status::Initial;
    } else if (std::holds_alternative<ServerVaultStateLoading>(now)) {
        v.status = VaultPageView::Status::Loading;
    } else if (const auto *error = std::get_if<ServerVaultStateError>(&now)) {
        v.status = VaultPageView::Status::Error;
        v.error = error->failure;
    } else if (const auto *loaded = std::get_if<ServerVaultStateLoaded>(&now)) {
        // Fetched once, so shells and groups come from the same search. The state remembers it, so
        // asking again with the same filter reuses it.
        const std::shared_ptr<const VaultSearch> search = loaded->searchFor(filter);
        v.status = VaultPageView::Status::Loaded;
        v.contents = loaded->contents();
        v.filteredShells = search->filteredShells();
        v.filteredGroups = search->filteredFolderGroups();
        v.allTags = loaded->allTags();
        v.shellCounts = loaded->shellCounts();
        v.isOffline = loaded->isOffline();
        v.offlineReason = loaded->offlineReason();
        v.syncNotices = loaded->syncNotices();
        v.syncFailure = loaded->syncFailure();
        v.pendingWriteCount = loaded->pendingWriteCount();
        v.refusedWrites = loaded->refusedWrites();
        if (const auto &profile = loaded->activeProfile())
            v.activeProfileFolderIds = profile->folderIds;
    }
    return v;
}

QCoro::Task<> ServerVaultNotifier::showItem(std::optional<QString> id)
{
    // Set before the wait: a decryption still running for the previous item then sees another id
    // when it resumes and drops its result.
    m_shownItemId = std::move(id);
    QCoro::Task<> decrypting = decryptShown();
    co_await decrypting;
}

QCoro::Task<> ServerVaultNotifier::decryptShown()
{
    const auto state = loaded();
    const std::optional<QString> id = m_shownItemId;
    if (!state || !id || state->fullItems().contains(*id))
        co_return;
    const quint64 generation = m_generation;
    QPointer<ServerVaultNotifier> self(this);
    const std::optional<VaultItem> item = co_await serverVault().decrypting.decryptFull(*id);
    // self is tested before the member is read, since the notifier may be gone after the wait. If
    // the page went from item A to B meanwhile, id is still A and the result is dropped.
    if (!item || !self || m_shownItemId != id)
        co_return;
    // Applied to the state found now, not to the one read before the wait, so changes published in
    // between are kept.
    update(generation, [&](const ServerVaultStateLoaded &now) { return now.withFullItem(*item); });
}

bool ServerVaultNotifier::isDecryptingShown(const ServerVaultStateLoaded &state) const
{
    // The scan over the shells comes last, after the cheaper lookups.
    return m_shownItemId && !state.fullItems().contains(*m_shownItemId) && state.listsItem(*m_shownItemId);
}

// True means the page may go on and ask for its list, prepared or not; false means the run was
// cancelled, the session ended or the vault is no longer loaded.
QCoro::Task<bool> ServerVaultNotifier::prepareListing(VaultFilter filter,
                                                      std::shared_ptr<const std::atomic<bool>> cancelled)
{
    const std::optional<ServerVaultStateLoaded> first = loaded();
    if (!first || first->shells().size() < kSearchOnWorkerFrom)
        co_return true;
    const quint64 generation = m_generation;
    QPointer<ServerVaultNotifier> self(this);
    WorkerRunner &workers = ref().read(workerRunnerProvider);
    // A state published meanwhile (a decrypted chunk, a write, a sync) makes the list found
    // stale: the search starts again from the state found then.
    constexpr int kAttempts = 3;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const std::optional<ServerVaultStateLoaded> state = loaded();
        if (!state)
            co_return false;
        // Shared between this coroutine and the worker's function, so the job lives as long as
        // either needs it.
        const auto job = std::make_shared<ServerVaultStateLoaded::SearchJob>(state->searchJob(filter));
        QCoro::Task<> running = workers.run([job, cancelled] { job->run(*cancelled); });
        co_await running;
        if (!self || cancelled->load() || generation != m_generation)
            co_return false;
        const std::optional<ServerVaultStateLoaded> now = loaded();
        if (!now)
            co_return false;
        // None means the job no longer fits the state found now, and the loop tries again with a
        // new job.
        if (const std::optional<ServerVaultStateLoaded> next = now->withSearchResult(filter, *job)) {
            setState(*next);
            co_return true;
        }
    }
    // The vault changes faster than a search ends (a decryption publishing every frame): the
    // list is then worked out on the UI thread, when the page asks for it.
    co_return true;
}
