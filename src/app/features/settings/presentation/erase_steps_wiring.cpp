/*
 * Fills the step lists of the device data erasure with functions of the vault, offline store and
 * favicon features, and returns them as a provider override.
 */
#include "features/settings/presentation/erase_steps_wiring.h"

#include "features/devices/domain/device_erase_steps.h"
#include "features/favicon/data/favicon_cache_erasure.h"
#include "features/local_vault/data/local_vault_erasure.h"
#include "features/server_vault/data/offline_store_erasure.h"

namespace {

std::shared_ptr<DeviceEraseSteps> makeDeviceEraseSteps(Ref &)
{
    auto steps = std::make_shared<DeviceEraseSteps>();
    // Each list takes further functions; a feature that keeps new data on the device adds its own
    // here.
    steps->dropKeys = {lockVaultForErasure};
    steps->deleteDatabases = {deleteLocalVaultFiles, deleteOfflineStoreFiles};
    steps->deleteCaches = {deleteFaviconCache};
    return steps;
}

} // namespace

std::vector<Override> eraseStepsWiring()
{
    return {
        deviceEraseStepsProvider.overrideWith(makeDeviceEraseSteps),
    };
}
