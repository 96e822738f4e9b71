#include "features/server_vault/domain/server_vault_notifier.h"

#include "core/error_reporter.h"
#include "features/server_vault/data/server_vault_decrypting.h"
#include "features/server_vault/data/server_vault_parts.h"
#include "foundation/worker/worker_runner.h"

#include <QPointer>

BrowsableVault::Features ServerVaultNotifier::browsingFeatures() const
{
    return {.trash = true, .collections = true, .tags = true, .bulkSelection = true};
}

VaultPageView ServerVaultNotifier::pageView() const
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
        v.status = VaultPageView::Status::Loaded;
        v.contents = loaded->contents();
        v.filteredShells = loaded->filteredShells();
        v.filteredGroups = loaded->filteredFolderGroups();
        v.allTags = loaded->allTags();
        v.shellCounts = loaded->shellCounts();
        v.filter = loaded->filter();
        v.selection = loaded->selection();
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

QCoro::Task<> ServerVaultNotifier::selectItem(std::optional<QString> id)
{
    const auto state = loaded();
    if (!state)
        co_return;
    const quint64 generation = m_generation;
    setState(state->copyWith({.selectedItemId = [id] { return id; }}));
    if (!id || state->fullItems().contains(*id))
        co_return;
    const std::optional<VaultItem> item = co_await serverVault().decrypting.decryptFull(*id);
    if (!item)
        co_return;
    update(generation, [&](const ServerVaultStateLoaded &now) {
        return now.selection().selectedItemId == id ? now.withFullItem(*item) : now;
    });
}

void ServerVaultNotifier::select(std::optional<QString> id)
{
    launchReported(selectItem(std::move(id)), QStringLiteral("item selection"));
}

void ServerVaultNotifier::selectTogether(QStringList ids)
{
    update([&](const ServerVaultStateLoaded &state) { return state.copyWith({.bulkSelectedIds = ids}); });
}

void ServerVaultNotifier::applyFilter(const VaultFilter &filter)
{
    const std::optional<ServerVaultStateLoaded> state = loaded();
    // The trash starts without a search: one still running for the list left has nothing more
    // to say. Any other choice keeps it; it settles with that choice.
    if (!state || filter.showTrash != state->filter().showTrash || filter.searchQuery != state->filter().searchQuery)
        cancelSearch();
    if (state)
        setState(state->copyWith({.filter = filter, .selectedItemId = &ServerVaultStateLoaded::noId}));
}

void ServerVaultNotifier::setSearchQuery(const QString &text)
{
    // Whatever a key asks for, a search started by an earlier key has nothing more to say.
    cancelSearch();
    const std::optional<ServerVaultStateLoaded> state = loaded();
    if (!state)
        return;
    if (state->filter().searchQuery == text) {
        setState(state->copyWith({.selectedItemId = &ServerVaultStateLoaded::noId}));
        return;
    }
    if (state->shells().size() < kSearchOnWorkerFrom) {
        setState(state->copyWith({.searchQuery = text, .selectedItemId = &ServerVaultStateLoaded::noId}));
        return;
    }
    m_searchCancelled = std::make_shared<std::atomic<bool>>(false);
    searchOnWorker(text, m_searchCancelled);
}

void ServerVaultNotifier::cancelSearch()
{
    if (m_searchCancelled)
        m_searchCancelled->store(true);
    m_searchCancelled.reset();
}

QCoro::Task<> ServerVaultNotifier::searchOnWorker(QString text, std::shared_ptr<std::atomic<bool>> cancelled)
{
    const quint64 generation = m_generation;
    QPointer<ServerVaultNotifier> self(this);
    WorkerRunner &workers = ref().read(workerRunnerProvider);
    // A state published meanwhile (a decrypted chunk, a write, a sync) makes the list found
    // stale: the search starts again from the state found then.
    constexpr int kAttempts = 3;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const std::optional<ServerVaultStateLoaded> state = loaded();
        if (!state)
            co_return;
        const auto job = std::make_shared<ServerVaultStateLoaded::SearchJob>(state->searchJob(text));
        QCoro::Task<> running = workers.run([job, cancelled] { job->run(*cancelled); });
        co_await running;
        if (!self || cancelled->load() || generation != m_generation)
            co_return;
        const std::optional<ServerVaultStateLoaded> now = loaded();
        if (!now)
            co_return;
        if (const std::optional<ServerVaultStateLoaded> next = now->withSearchResult(*job)) {
            m_searchCancelled.reset();
            setState(next->copyWith({.selectedItemId = &ServerVaultStateLoaded::noId}));
            co_return;
        }
    }
    // The vault changes faster than a search ends (a decryption publishing every frame): the
    // list is then worked out here, with the state, once.
    m_searchCancelled.reset();
    update(generation, [&](const ServerVaultStateLoaded &state) {
        return state.copyWith({.searchQuery = text, .selectedItemId = &ServerVaultStateLoaded::noId});
    });
}
