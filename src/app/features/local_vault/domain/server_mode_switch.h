#pragma once

#include "foundation/state/not_wired.h"

#include <QCoroTask>

// The local vault's way out to server mode (its login page offers it). The mode is chosen above
// both vaults, which supplies this (vaultModesWiring()).
class ServerModeSwitch
{
public:
    virtual ~ServerModeSwitch() = default;
    // Returns once server mode is stored and the application follows it.
    virtual QCoro::Task<> switchToServer() = 0;
};

inline const Provider<ServerModeSwitch> serverModeSwitchProvider{
    notWired<ServerModeSwitch>("serverModeSwitchProvider")};
