#include "features/export/domain/vault_export_items.h"

#include "features/vault/domain/vault_store.h"
#include "foundation/state/provider_container.h"

#include <algorithm>

// The root container outlives the task: it lives as long as the application.
QCoro::Task<VaultExportItems> activeVaultItemsForExport(ProviderContainer &container,
                                                        std::function<void(int done, int total)> progress)
{
    // Kept for the whole export: one export reads one vault.
    const std::shared_ptr<VaultStore> vault = container.read(vaultStoreProvider).shared_from_this();
    QCoro::Task<VaultStore::DecryptedItems> all = vault->decryptAll(std::move(progress));
    VaultStore::DecryptedItems decrypted = co_await all;
    VaultExportItems result;
    result.items = std::move(decrypted.items);
    // Only a list that holds trashed items is changed: a change copies the shared list, which for
    // the local vault (it has no trash) was a copy of every item on the UI thread for nothing.
    const auto trashed = [](const VaultItem &item) { return item.deletedDate.has_value(); };
    if (std::any_of(result.items.cbegin(), result.items.cend(), trashed))
        result.items.removeIf(trashed);
    for (const VaultItemShell &shell : decrypted.undecryptable) {
        if (!shell.deletedDate)
            ++result.undecryptable;
    }
    co_return result;
}
