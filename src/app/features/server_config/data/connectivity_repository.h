#pragma once

#include "core/network/http_client.h"
#include "features/server_config/data/connectivity_result.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QObject>

#include <chrono>

// Measures whether and how fast the server answers on each of its two URLs. Uses a client of its
// own with the platform's standard certificate validation: a pin or the self-signed switch of the
// configuration does not apply here.
class ConnectivityRepository : public QObject
{
    Q_OBJECT
public:
    static inline const QStringList probePaths = {QStringLiteral("/api/health/ping"), QStringLiteral("/alive"),
                                                  QStringLiteral("/")};

    static constexpr std::chrono::milliseconds defaultTimeout{3000};

    // timeout: each of the connect, send and receive time-outs
    explicit ConnectivityRepository(std::chrono::milliseconds timeout = defaultTimeout,
                                    QObject *parent = nullptr);
    ~ConnectivityRepository() override;

    // Both probes run at the same time. Never fails for an unreachable server.
    QCoro::Task<ConnectivityResult> testUrls(const QString &internalUrl, const QString &externalUrl);

    struct Probe
    {
        std::optional<int> latencyMs;
        bool reachable = false;
        bool operator==(const Probe &) const = default;
    };
    QCoro::Task<Probe> ping(const QString &url);

private:
    // An answer or a failure that ends the probe; nullopt: try the next path.
    QCoro::Task<std::optional<Probe>> tryGet(const QString &url);

    std::shared_ptr<HttpClient> m_client;
};

inline const Provider<ConnectivityRepository> connectivityRepositoryProvider{
    [](Ref &) { return std::make_shared<ConnectivityRepository>(); }};
