#pragma once

#include "features/lan_discovery/domain/discovered_server.h"
#include "foundation/state/provider.h"
#include "platform/dns_sd/dns_sd_browser.h"
#include "platform/dns_sd/dns_sd_provider.h"

#include <QCoroTask>
#include <QList>
#include <QObject>

#include <memory>

// Browses for Olvarin servers on the LAN and keeps the servers found, in the order first seen.
class LanDiscoveryService : public QObject
{
    Q_OBJECT
public:
    static inline const QString serviceType = QStringLiteral("_olvarin._tcp");

    explicit LanDiscoveryService(DnsSdBrowserFactory browserFactory, QObject *parent = nullptr);
    ~LanDiscoveryService() override;

    // Starts a browse unless one is running; a failing browser is passed on (DnsSdError).
    QCoro::Task<> start();
    // Ends the browse; the servers found stay. A failing browser stop is only logged.
    QCoro::Task<> stop();
    QCoro::Task<> dispose();

    bool isRunning() const { return m_browser != nullptr; }
    QList<DiscoveredServer> snapshot() const { return m_servers; }

    static std::optional<DiscoveredServer> parseResolved(const DnsSdService &service);
    static std::optional<bool> parseBool(const std::optional<QString> &text);

Q_SIGNALS:
    // Every change of the list, delivered after the change through the event loop.
    void serversChanged(const QList<DiscoveredServer> &servers);

private:
    void onEvent(const DnsSdEvent &event);
    static std::optional<QString> keyFromService(const DnsSdService &service);
    void emitSnapshot();

    DnsSdBrowserFactory m_browserFactory;
    std::unique_ptr<DnsSdBrowser> m_browser;
    std::unique_ptr<DnsSdBrowser> m_starting;
    QMetaObject::Connection m_subscription;
    QList<DiscoveredServer> m_servers;
    bool m_disposed = false;
};

// One service for the process; its browse ends when the provider is disposed.
inline const Provider<LanDiscoveryService> lanDiscoveryServiceProvider{[](Ref &ref) {
    auto service = std::make_shared<LanDiscoveryService>(ref.read(dnsSdBrowserFactoryProvider));
    // The service must outlive the stop it waits for, whoever else lets go of it.
    ref.onDispose(
        [service] { [](std::shared_ptr<LanDiscoveryService> s) -> QCoro::Task<> { co_await s->dispose(); }(service); });
    return service;
}};
