#include "support/feature_wiring.h"

#include "features/lock/domain/lock_wiring.h"
#include "features/standalone/data/standalone_wiring.h"
#include "features/url_safety/presentation/url_safety_wiring.h"
#include "features/vault/domain/vault_wiring.h"

// The report reads the vault of the mode in use and the URL-safety marks.
std::vector<Override> testProgramWiring()
{
    return withWiring({lockWiring(), vaultWiring(), standaloneWiring(), urlSafetyWiring()});
}
