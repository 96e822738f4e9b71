#include "features/import/domain/csv_vault_import.h"

#include "features/import/domain/vault_import_dedup.h"
#include "features/vault/domain/vault_store.h"
#include "foundation/worker/worker_runner.h"

#include <QSet>
#include <QStringList>

namespace {

// Rows of the file handled per batch, the new ones handed to the vault at once: the local vault
// stores them in one write and lists them in one turn of the UI thread, where one row at a time
// cost a turn per row.
constexpr int kImportBatch = 500;

struct ImportKeys
{
    QSet<QString> known; // the keys the vault holds, and then those the import saves
    QStringList ofFile;  // one per item of the file
};

// A vault and a file of a hundred thousand items each: working out their keys, and freeing them,
// held the UI thread for up to a hundred milliseconds.
ImportKeys importKeys(const QList<VaultItem> &present, const QList<VaultItem> &file)
{
    ImportKeys keys;
    keys.known.reserve(present.size() + file.size());
    for (const VaultItem &item : present)
        keys.known.insert(vaultImportDedupKey(item));
    keys.ofFile.reserve(file.size());
    for (const VaultItem &item : file)
        keys.ofFile.append(vaultImportDedupKey(item));
    return keys;
}

} // namespace

// `vault` and `workers` are the caller's, which awaits this task before it lets them go: they
// outlive the task.
QCoro::Task<CsvVaultImportCounts> importIntoVault(VaultStore &vault, WorkerRunner &workers, QList<VaultItem> items,
                                                  std::function<void(int, int)> progress)
{
    QCoro::Task<QList<VaultItem>> all = vault.allItems();
    QList<VaultItem> present = co_await all;
    QCoro::Task<ImportKeys> keying = workers.run(
        [present = std::exchange(present, {}), items] { return importKeys(present, items); });
    ImportKeys keys = co_await keying;
    QSet<QString> &known = keys.known;
    const QStringList &fileKeys = keys.ofFile;

    const auto bulk = vault.bulkWrites();
    CsvVaultImportCounts counts;
    const int total = int(items.size());
    QList<VaultItem> batch;
    for (int i = 0; i < total; ++i) {
        if (known.contains(fileKeys.at(i))) {
            ++counts.duplicates;
        } else {
            // Known before it is stored: a repeat later in the same batch is a duplicate too.
            known.insert(fileKeys.at(i));
            batch.append(items.at(i));
        }
        if ((i + 1) % kImportBatch != 0 && i + 1 < total)
            continue;
        if (!batch.isEmpty()) {
            QCoro::Task<QList<VaultItem>> adding = vault.createAll(std::exchange(batch, {}));
            const QList<VaultItem> saved = co_await adding;
            for (const VaultItem &item : saved)
                known.insert(vaultImportDedupKey(item));
            counts.imported += int(saved.size());
        }
        if (progress)
            progress(i + 1, total);
    }
    // Done means every imported item is in the list.
    if (bulk)
        co_await bulk->end();
    workers.release(std::move(keys));
    co_return counts;
}
