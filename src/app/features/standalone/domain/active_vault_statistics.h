#pragma once

#include "features/vault/domain/vault_statistics_provider.h"

// The statistics' view of the vault in use, which in local mode is the local vault; the
// application layer puts these behind the vault feature's providers.
std::shared_ptr<std::optional<VaultStatisticsJob>> makeActiveVaultStatisticsJob(Ref &ref);
std::shared_ptr<ActiveVaultLoader> makeActiveVaultLoader(Ref &ref);
