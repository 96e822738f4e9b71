#include "features/standalone/domain/standalone_vault_notifier.h"
#include "features/standalone/domain/vault_mode_provider.h"
#include "features/vault/domain/vault_statistics_provider.h"

namespace {

bool isLocalMode(const AsyncValue<std::optional<QString>> &mode)
{
    return mode.hasValue() && mode.value() == kVaultModeStandalone;
}

bool isLocalMode(ProviderContainer *container)
{
    return isLocalMode(container->read(vaultModeProvider));
}

// The local vault as a loaded server-mode state, so that one set of definitions counts both.
VaultStatistics localStatistics(const StandaloneVaultLoaded &local)
{
    QList<VaultItemShell> shells;
    shells.reserve(local.items.size());
    for (const VaultItem &item : local.items)
        shells.append(VaultItemShell::fromItem(item));
    // Every item read is decrypted; items not read yet count like items not decrypted yet.
    const double progress =
        local.hasMore && local.totalCount > 0 ? qMin(1.0, double(local.items.size()) / local.totalCount) : 1.0;
    return VaultStatistics::fromState(VaultStateLoaded(shells, local.folders, {}, false, 0, nullptr)
                                          .withFullItems(local.items)
                                          .copyWith({.decryptProgress = progress}));
}

} // namespace

std::shared_ptr<std::optional<VaultStatistics>> makeActiveVaultStatistics(Ref &ref)
{
    const AsyncValue<std::optional<QString>> mode = ref.watch(vaultModeProvider);
    if (!isLocalMode(mode))
        return std::make_shared<std::optional<VaultStatistics>>(ref.watch(vaultStatisticsProvider));
    const StandaloneVaultState state = ref.watch(standaloneVaultNotifierProvider);
    if (const auto *loaded = std::get_if<StandaloneVaultLoaded>(&state))
        return std::make_shared<std::optional<VaultStatistics>>(localStatistics(*loaded));
    return std::make_shared<std::optional<VaultStatistics>>();
}

QCoro::Task<> completeActiveVault(ProviderContainer *container)
{
    if (isLocalMode(container))
        co_await container->read(standaloneVaultNotifierProvider.notifier).ensureAllLoaded();
}

QCoro::Task<> refreshActiveVault(ProviderContainer *container)
{
    if (isLocalMode(container))
        co_await completeActiveVault(container);
    else
        co_await container->read(vaultNotifierProvider.notifier).sync();
}
