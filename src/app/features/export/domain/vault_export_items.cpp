#include "features/export/domain/vault_export_items.h"

#include "features/import/domain/active_vault.h"

QCoro::Task<VaultExportItems> activeVaultItemsForExport(ProviderContainer &container,
                                                        std::function<void(int done, int total)> progress)
{
    ActiveVault vault(container);
    QCoro::Task<ActiveVault::DecryptedItems> all = vault.decryptAll(std::move(progress));
    ActiveVault::DecryptedItems decrypted = co_await all;
    VaultExportItems result;
    result.items = std::move(decrypted.items);
    result.items.removeIf([](const VaultItem &item) { return item.deletedDate.has_value(); });
    for (const VaultItemShell &shell : decrypted.undecryptable) {
        if (!shell.deletedDate)
            ++result.undecryptable;
    }
    co_return result;
}
