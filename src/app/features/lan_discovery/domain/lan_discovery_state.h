#pragma once

#include "features/lan_discovery/domain/discovered_server.h"

#include <QList>

#include <variant>

// No scan since the process started.
struct LanDiscoveryIdle
{
    bool operator==(const LanDiscoveryIdle &) const = default;
};

// A scan is running; the list follows the servers found and lost.
struct LanDiscoveryScanning
{
    QList<DiscoveredServer> servers;
    bool operator==(const LanDiscoveryScanning &) const = default;
};

// The last scan ended: its window passed or the user stopped it.
struct LanDiscoveryDone
{
    QList<DiscoveredServer> servers;
    bool operator==(const LanDiscoveryDone &) const = default;
};

// The last scan could not start; `code` is the failure's (see failure_text), shown in the
// user's language.
struct LanDiscoveryError
{
    QString code;
    bool operator==(const LanDiscoveryError &) const = default;
};

using LanDiscoveryState = std::variant<LanDiscoveryIdle, LanDiscoveryScanning, LanDiscoveryDone, LanDiscoveryError>;
