#pragma once

#include "features/vault/domain/vault_item.h"

#include <QCoroTask>
#include <QList>

#include <functional>

class ProviderContainer;

// What an export of the active vault writes, and how many of its items it has to leave out
// because they could not be decrypted.
struct VaultExportItems
{
    QList<VaultItem> items;
    int undecryptable = 0;
};

// The items an export of the active vault writes: every item of the local vault, or every item
// of the server vault outside the trash, the ones the background pass has not reached yet
// decrypted first (`progress` follows that: items decrypted, items in the list). Fails with
// StateError "Vault not unlocked" when the active vault is not loaded.
QCoro::Task<VaultExportItems> activeVaultItemsForExport(ProviderContainer &container,
                                                        std::function<void(int done, int total)> progress = {});
