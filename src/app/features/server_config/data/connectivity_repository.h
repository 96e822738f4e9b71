#pragma once

#include "features/server_config/data/connectivity_result.h"

#include <QCoroTask>
#include <QObject>

#include <chrono>

class QNetworkAccessManager;

// Measures whether and how fast the server answers on each of its two URLs. Uses a client of its
// own with the platform's standard certificate validation: a pin or the self-signed switch of the
// configuration does not apply here.
class ConnectivityRepository : public QObject
{
    Q_OBJECT
public:
    static inline const QStringList probePaths = {QStringLiteral("/api/health/ping"), QStringLiteral("/alive"),
                                                  QStringLiteral("/")};

    explicit ConnectivityRepository(QObject *parent = nullptr);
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

    // connect, send and receive time-outs, each
    std::chrono::milliseconds timeout{3000};

private:
    // An answer or a failure that ends the probe; nullopt: try the next path.
    QCoro::Task<std::optional<Probe>> tryGet(const QString &url);

    QNetworkAccessManager *m_network;
};
