#include "features/import/domain/csv_vault_import.h"

#include "features/import/domain/vault_import_dedup.h"
#include "features/vault/domain/vault_store.h"

#include <QSet>

// `vault` is the caller's, which awaits this task before it lets the vault go: it outlives the task.
QCoro::Task<CsvVaultImportCounts> importIntoVault(VaultStore &vault, QList<VaultItem> items,
                                                  std::function<void(int, int)> progress)
{
    QCoro::Task<QList<VaultItem>> all = vault.allItems();
    const QList<VaultItem> present = co_await all;
    QSet<QString> known;
    known.reserve(present.size() + items.size());
    for (const VaultItem &item : present)
        known.insert(vaultImportDedupKey(item));

    const auto bulk = vault.bulkWrites();
    CsvVaultImportCounts counts;
    const int total = int(items.size());
    for (int i = 0; i < total; ++i) {
        const QString key = vaultImportDedupKey(items.at(i));
        if (known.contains(key)) {
            ++counts.duplicates;
        } else {
            QCoro::Task<VaultItem> adding = vault.create(items.at(i));
            const VaultItem saved = co_await adding;
            known.insert(vaultImportDedupKey(saved));
            ++counts.imported;
        }
        if (progress)
            progress(i + 1, total);
    }
    // Done means every imported item is in the list.
    if (bulk)
        co_await bulk->end();
    co_return counts;
}
