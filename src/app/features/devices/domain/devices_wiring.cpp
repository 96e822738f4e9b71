/*
 * Supplies the sign-in's remote-wipe provider with a DevicesRemoteWipeGate built on the reading
 * container.
 */
#include "features/devices/domain/devices_wiring.h"

#include "features/devices/domain/devices_remote_wipe_gate.h"

std::vector<Override> devicesWiring()
{
    return {
        remoteWipeGateProvider.overrideWith(
            [](Ref &ref) { return std::make_shared<DevicesRemoteWipeGate>(ref.container()); }),
    };
}
