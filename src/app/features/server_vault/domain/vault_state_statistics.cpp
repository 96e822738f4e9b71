#include "features/server_vault/domain/vault_state_statistics.h"

VaultStatisticsSnapshot statisticsSnapshotOf(const VaultStateLoaded &state)
{
    // The whole list, not the state's active and trashed ones: those come with the search texts
    // of every item, which a new list would have the UI thread compute first.
    return {state.shells(), state.folders(), state.fullItems(), state.decryptProgress()};
}

VaultStatistics statisticsOf(const VaultStateLoaded &state, const QDateTime &now)
{
    return VaultStatistics::fromSnapshot(statisticsSnapshotOf(state), now);
}
