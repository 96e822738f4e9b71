#pragma once

#include "features/vault/domain/vault_item.h"

#include <QCoroTask>
#include <QList>

class ProviderContainer;

// The items an export of the active vault writes: every item of the local vault, or every
// decrypted item of the server vault outside the trash, once all are loaded and decrypted.
// Fails with StateError "Vault not unlocked" when the active vault is not loaded.
QCoro::Task<QList<VaultItem>> activeVaultItemsForExport(ProviderContainer &container);
