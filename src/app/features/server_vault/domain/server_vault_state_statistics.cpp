#include "features/server_vault/domain/server_vault_state_statistics.h"

VaultStatisticsSnapshot statisticsSnapshotOf(const ServerVaultStateLoaded &state)
{
    // The whole list, not the state's active and trashed ones: those come with the search texts
    // of every item, which a new list would have the UI thread compute first.
    return {state.shells(), state.folders(), state.fullItems(), state.decryptProgress()};
}

VaultStatistics statisticsOf(const ServerVaultStateLoaded &state, const QDateTime &now)
{
    return VaultStatistics::fromSnapshot(statisticsSnapshotOf(state), now);
}
