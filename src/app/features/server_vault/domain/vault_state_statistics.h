#pragma once

#include "features/server_vault/domain/vault_state.h"
#include "features/vault/domain/vault_statistics.h"

#include <QDateTime>

// What the statistics count of a loaded server vault state.
VaultStatisticsSnapshot statisticsSnapshotOf(const VaultStateLoaded &state);
VaultStatistics statisticsOf(const VaultStateLoaded &state, const QDateTime &now);
