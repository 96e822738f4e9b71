#include "features/export/domain/vault_export_items.h"

#include "features/import/domain/active_vault.h"

QCoro::Task<QList<VaultItem>> activeVaultItemsForExport(ProviderContainer &container)
{
    ActiveVault vault(container);
    QCoro::Task<QList<VaultItem>> all = vault.allItems();
    QList<VaultItem> items = co_await all;
    items.removeIf([](const VaultItem &item) { return item.deletedDate.has_value(); });
    co_return items;
}
