#pragma once

#include "features/vault/domain/vault_browsing.h"

#include <memory>

class ProviderContainer;

// The page's filter, selection and search over the server vault, kept in the vault notifier's
// state together with what they let through.
std::unique_ptr<VaultBrowsing> makeServerVaultBrowsing(ProviderContainer &container);
