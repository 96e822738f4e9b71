#pragma once

#include "features/vault/domain/vault_item.h"

#include <QCoroTask>
#include <QList>

#include <functional>

class VaultStore;
class WorkerRunner;

struct CsvVaultImportCounts
{
    int imported = 0;
    int duplicates = 0;
};

// Saves parsed items into the vault in order, in batches of new rows (VaultStore::createAll), each
// awaited before the next, skipping every item whose duplicate key the vault already holds; items
// saved by this run join the known keys, so a row repeated within the file counts as a duplicate
// too. `progress` hears (items handled, all items) after each batch. Fails with the failure of the
// first save that fails; the items saved before it stay saved. The keys of a large vault and file
// are worked out, and let go of, on `workers`.
QCoro::Task<CsvVaultImportCounts> importIntoVault(VaultStore &vault, WorkerRunner &workers, QList<VaultItem> items,
                                                  std::function<void(int, int)> progress = {});
