#pragma once

#include "features/server_config/data/connectivity_result.h"

#include <QCoroTask>

#include <functional>

class ProviderContainer;

// Probes both URLs (the trimmed texts of a server form) and makes the faster reachable one the
// active URL of the server configuration; with none reachable the active URL stays as it was.
// `stillWanted` is asked once the answer is in: when the screen that asked has gone, the
// choice is dropped.
QCoro::Task<ConnectivityResult> checkConnectivityAndChoose(ProviderContainer &container, QString internalUrl,
                                                           QString externalUrl,
                                                           std::function<bool()> stillWanted = {});
