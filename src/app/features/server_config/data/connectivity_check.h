#pragma once

#include "features/server_config/data/connectivity_result.h"

#include <QCoroTask>

#include <functional>

class ProviderContainer;
class QObject;

// Probes both URLs (the trimmed texts of a server form) and makes the faster reachable one the
// active URL of the server configuration; with none reachable the active URL stays as it was.
// `stillWanted` is asked once the answer is in: when the screen that asked has gone, the
// choice is dropped.
QCoro::Task<ConnectivityResult> checkConnectivityAndChoose(ProviderContainer &container, QString internalUrl,
                                                           QString externalUrl, std::function<bool()> stillWanted = {});

// The same for a screen: runs the check and, while `screen` still exists, makes the choice and
// hands the result to `done`.
void startConnectivityCheck(QObject *screen, ProviderContainer &container, QString internalUrl, QString externalUrl,
                            std::function<void(const ConnectivityResult &)> done);
