/*
 * Supplies the auth feature's wipe gate with the devices feature's implementation.
 */
#include "features/auth/domain/remote_wipe_gate.h"

#include "features/devices/domain/devices_remote_wipe_gate.h"

std::shared_ptr<RemoteWipeGate> makeRemoteWipeGate(Ref &ref)
{
    return std::make_shared<DevicesRemoteWipeGate>(ref.container());
}
