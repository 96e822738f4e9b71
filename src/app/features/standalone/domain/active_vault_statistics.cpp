/*
 * Supplies the vault statistics and their loader for whichever vault is in use. The job factory
 * watches the mode first and then only that mode's notifier, and returns a function that counts
 * from captured data when given a time. The loader instead looks up the mode at each call and
 * forwards to the matching notifier.
 */
#include "features/standalone/domain/active_vault_statistics.h"

#include "features/standalone/domain/standalone_vault_notifier.h"
#include "features/standalone/domain/vault_mode_provider.h"

#include <QPointer>

namespace {

// A mode without a value counts as not local, as does a value that is an empty optional; hasValue
// must be asked before value.
bool isLocalMode(const AsyncValue<std::optional<QString>> &mode)
{
    return mode.hasValue() && mode.value() == kVaultModeStandalone;
}

bool isLocalMode(ProviderContainer *container)
{
    return isLocalMode(container->read(vaultModeProvider));
}

// The local vault as a loaded server-mode state, so that one set of definitions counts both.
VaultStatistics localStatistics(const QList<VaultItem> &items, const QList<VaultFolder> &folders, double progress,
                                const QDateTime &now)
{
    // The state gets each item twice, as a shell and, through withFullItems, in full. The progress
    // is set last, by copyWith.
    QList<VaultItemShell> shells;
    shells.reserve(items.size());
    for (const VaultItem &item : items)
        shells.append(VaultItemShell::fromItem(item));
    return VaultStatistics::fromState(VaultStateLoaded(shells, folders, {}, false, 0, nullptr)
                                          .withFullItems(items)
                                          .copyWith({.decryptProgress = progress}),
                                      now);
}

class ModeAwareVaultLoader : public ActiveVaultLoader
{
public:
    explicit ModeAwareVaultLoader(ProviderContainer &container) : m_container(&container) {}

    // Neither touches this object after its wait: the container may end, and this with it.
    QCoro::Task<> complete() override
    {
        // Does nothing in server mode.
        if (m_container && isLocalMode(m_container))
            co_await m_container->read(standaloneVaultNotifierProvider.notifier).ensureAllLoaded();
    }

    QCoro::Task<> refresh() override
    {
        if (!m_container)
            co_return;
        // The local vault has nothing to sync with, so a refresh does the same as complete.
        if (isLocalMode(m_container))
            co_await m_container->read(standaloneVaultNotifierProvider.notifier).ensureAllLoaded();
        else
            co_await m_container->read(vaultNotifierProvider.notifier).sync();
    }

private:
    QPointer<ProviderContainer> m_container;
};

} // namespace

std::shared_ptr<std::optional<VaultStatisticsJob>> makeActiveVaultStatisticsJob(Ref &ref)
{
    const AsyncValue<std::optional<QString>> mode = ref.watch(vaultModeProvider);
    if (!isLocalMode(mode)) {
        const VaultState state = ref.watch(vaultNotifierProvider);
        if (const auto *loaded = std::get_if<VaultStateLoaded>(&state)) {
            // The job captures this snapshot by value, so it needs neither the state nor the
            // notifier when it runs later.
            VaultStatisticsSnapshot snapshot = VaultStatisticsSnapshot::of(*loaded);
            return std::make_shared<std::optional<VaultStatisticsJob>>(
                [snapshot = std::move(snapshot)](const QDateTime &now) {
                    return VaultStatistics::fromSnapshot(snapshot, now);
                });
        }
        // The pointer is not null; it holds an empty optional, which says that there is no job
        // while the vault is not loaded.
        return std::make_shared<std::optional<VaultStatisticsJob>>();
    }
    // With more pages to come, 50 items read of 200 give a progress of 0.25. Without more pages it
    // is 1.0, and so it is for a total of 0, which must not become a divisor. qMin keeps it at 1.0
    // when more items are held than the total says.
    const StandaloneVaultState state = ref.watch(standaloneVaultNotifierProvider);
    if (const auto *loaded = std::get_if<StandaloneVaultLoaded>(&state)) {
        // Every item read is decrypted; items not read yet count like items not decrypted yet.
        const double progress = loaded->hasMore && loaded->totalCount > 0
                                    ? qMin(1.0, double(loaded->items.size()) / loaded->totalCount)
                                    : 1.0;
        return std::make_shared<std::optional<VaultStatisticsJob>>(
            [items = loaded->items, folders = loaded->folders, progress](const QDateTime &now) {
                return localStatistics(items, folders, progress, now);
            });
    }
    return std::make_shared<std::optional<VaultStatisticsJob>>();
}

std::shared_ptr<ActiveVaultLoader> makeActiveVaultLoader(Ref &ref)
{
    return std::make_shared<ModeAwareVaultLoader>(ref.container());
}
