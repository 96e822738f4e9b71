#pragma once

#include "core/config/server_config_notifier.h"
#include "core/network/http_client.h"
#include "features/server_config/data/connectivity_result.h"
#include "foundation/state/provider.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <chrono>

// Measures whether and how fast the server answers on each of its two URLs, with the certificate
// policy (pin, self-signed choice) of the configuration of the moment.
class ConnectivityRepository : public QObject
{
    Q_OBJECT
public:
    static inline const QStringList kProbePaths = {QStringLiteral("/api/health/ping"), QStringLiteral("/alive"),
                                                   QStringLiteral("/")};

    static constexpr std::chrono::milliseconds kDefaultTimeout{3000};

    // timeout: each of the connect, send and receive time-outs; `config` gives the configuration
    // whose certificate policy applies (none: no pin, no self-signed certificates).
    explicit ConnectivityRepository(std::chrono::milliseconds timeout = kDefaultTimeout, QObject *parent = nullptr,
                                    std::function<std::optional<ServerConfig>()> config = {});
    ~ConnectivityRepository() override;

    // Both probes run at the same time. Never fails for an unreachable server.
    virtual QCoro::Task<ConnectivityResult> testUrls(QString internalUrl, QString externalUrl);

    struct Probe
    {
        std::optional<int> latencyMs;
        bool reachable = false;
        bool operator==(const Probe &) const = default;
    };
    QCoro::Task<Probe> ping(QString url);

private:
    // An answer or a failure that ends the probe; nullopt: try the next path.
    QCoro::Task<std::optional<Probe>> tryGet(QString url);

    int m_timeoutMs;
    std::function<std::optional<ServerConfig>()> m_config;
};

inline const Provider<ConnectivityRepository> connectivityRepositoryProvider{[](Ref &ref) {
    QPointer<ProviderContainer> container(&ref.container());
    return std::make_shared<ConnectivityRepository>(
        ConnectivityRepository::kDefaultTimeout, nullptr, [container]() -> std::optional<ServerConfig> {
            return container ? container->read(serverConfigProvider).valueOrNull() : std::nullopt;
        });
}};
