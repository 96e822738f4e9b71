#include "support/feature_wiring.h"

#include "features/lock/domain/lock_wiring.h"
#include "features/server_vault/domain/vault_wiring.h"
#include "features/tray/presentation/tray_wiring.h"

// The tray icon, and the lock and vault it follows.
std::vector<Override> testProgramWiring()
{
    return withWiring({lockWiring(), vaultWiring(), trayWiring()});
}
