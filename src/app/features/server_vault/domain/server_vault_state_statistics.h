#pragma once

#include "features/server_vault/domain/server_vault_state.h"
#include "features/vault/domain/vault_statistics.h"

#include <QDateTime>

// What the statistics count of a loaded server vault state.
VaultStatisticsSnapshot statisticsSnapshotOf(const ServerVaultStateLoaded &state);
VaultStatistics statisticsOf(const ServerVaultStateLoaded &state, const QDateTime &now);
