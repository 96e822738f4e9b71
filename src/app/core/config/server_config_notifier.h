#pragma once

#include "core/config/server_config.h"
#include "foundation/state/notifier.h"

#include <QCoro/QCoroTask>

// Owns the server configuration: loads it from the settings store and changes it only
// through the operations below.
class ServerConfigNotifier : public AsyncNotifier<ServerConfig>
{
public:
    // Stores both URLs and, when a pin is given or clearPinnedCert is set, the pin (an absent or
    // empty pin removes it); then publishes the new configuration with the default time-outs,
    // the current self-signed switch and no active URL. A failing write leaves the state as it was.
    QCoro::Task<> save(QString internalUrl, QString externalUrl, std::optional<QString> pinnedCertSha256 = std::nullopt,
                       bool clearPinnedCert = false);
    // In memory only; ignored while there is no configuration.
    void setActiveUrl(const QString &url);
    QCoro::Task<> setAllowSelfSigned(bool allow);

protected:
    QCoro::Task<ServerConfig> build() override;
};

inline const AsyncNotifierProvider<ServerConfigNotifier> serverConfigProvider;
