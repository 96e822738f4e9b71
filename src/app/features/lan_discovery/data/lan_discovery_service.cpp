/*
 * Turns the events of a DNS-SD browser into a list of servers and tells listeners about each
 * change. A start creates a browser, waits until it is ready, subscribes and then browses;
 * resolved services are added or updated and lost ones removed. The list outlives a stop and is
 * emptied by the next start. Signals go through the event loop, each with its own copy of the
 * list.
 */
#include "features/lan_discovery/data/lan_discovery_service.h"

#include "features/lan_discovery/domain/lan_discovery_logging.h"

#include <QPointer>

LanDiscoveryService::LanDiscoveryService(DnsSdBrowserFactory browserFactory, QObject *parent)
    : QObject(parent), m_browserFactory(std::move(browserFactory))
{
}

LanDiscoveryService::~LanDiscoveryService() = default;

QCoro::Task<> LanDiscoveryService::start()
{
    if (m_browser || m_starting || m_disposed)
        co_return;
    m_servers.clear();
    emitSnapshot();

    // Held apart from m_browser until the browse has begun: isRunning stays false, yet a second
    // start is turned away.
    m_starting = m_browserFactory(serviceType);
    DnsSdBrowser *browser = m_starting.get();
    QPointer<LanDiscoveryService> self(this);
    try {
        co_await browser->ready();
        if (!self)
            co_return;
        // Connected before the browse starts, so events raised during the start aren't missed.
        m_subscription = connect(browser, &DnsSdBrowser::event, this, &LanDiscoveryService::onEvent);
        co_await browser->start();
    } catch (...) {
        if (self) {
            disconnect(m_subscription);
            m_starting.reset();
        }
        throw;
    }
    if (self)
        m_browser = std::move(m_starting);
}

QCoro::Task<> LanDiscoveryService::stop()
{
    disconnect(m_subscription);
    // Taken out of the member before the wait, so isRunning is false at once and a second stop
    // finds nothing to do. The local keeps the browser alive until its stop ends.
    std::unique_ptr<DnsSdBrowser> browser = std::move(m_browser);
    if (!browser)
        co_return;
    try {
        co_await browser->stop();
    } catch (const std::exception &error) {
        // C++ exceptions carry no stack trace; the message is all there is to log.
        qCWarning(lcLanDiscovery) << "LanDiscoveryService.stop error:" << error.what();
    }
}

QCoro::Task<> LanDiscoveryService::dispose()
{
    co_await stop();
    // From here on start returns at once and queued lists are dropped.
    m_disposed = true;
}

void LanDiscoveryService::onEvent(const DnsSdEvent &event)
{
    if (!event.service)
        return;
    if (event.kind == DnsSdEvent::Kind::Resolved) {
        const std::optional<DiscoveredServer> server = parseResolved(*event.service);
        if (!server)
            return;
        // Equality means same host and port, so a repeated announcement replaces the entry in
        // place and keeps its position.
        const auto it = std::find(m_servers.begin(), m_servers.end(), *server);
        if (it != m_servers.end())
            *it = *server;
        else
            m_servers.append(*server);
        emitSnapshot();
    } else if (event.kind == DnsSdEvent::Kind::Lost) {
        const std::optional<QString> key = keyFromService(*event.service);
        if (!key)
            return;
        if (m_servers.removeIf([&](const DiscoveredServer &s) { return s.id() == *key; }) > 0)
            emitSnapshot();
    }
}

std::optional<QString> LanDiscoveryService::keyFromService(const DnsSdService &service)
{
    if (!service.resolved || service.host.isEmpty())
        return std::nullopt;
    // Must match DiscoveredServer::id, or a lost service would not find its entry: host "box." and
    // port 8080 give "box.:8080" in both.
    return service.host + QLatin1Char(':') + QString::number(service.port);
}

std::optional<DiscoveredServer> LanDiscoveryService::parseResolved(const DnsSdService &service)
{
    if (service.host.isEmpty())
        return std::nullopt;
    const auto attribute = [&](const char *key) -> std::optional<QString> {
        const auto it = service.attributes.constFind(QString::fromLatin1(key));
        return it == service.attributes.cend() ? std::nullopt : std::optional(*it);
    };
    return DiscoveredServer{service.name,      service.host,
                            service.port,      parseBool(attribute("https")).value_or(false),
                            attribute("mode"), attribute("version")};
}

// Ignores case: "TRUE" and "1" give true, while "yes" gives no value, which parseResolved takes as
// no https.
std::optional<bool> LanDiscoveryService::parseBool(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const QString lower = text->toLower();
    if (lower == QLatin1String("true") || lower == QLatin1String("1"))
        return true;
    if (lower == QLatin1String("false") || lower == QLatin1String("0"))
        return false;
    return std::nullopt;
}

void LanDiscoveryService::emitSnapshot()
{
    if (m_disposed)
        return;
    QMetaObject::invokeMethod(
        this,
        [this, servers = m_servers] {
            // Checked again on delivery, because the service may have been disposed since the list
            // was queued.
            if (!m_disposed)
                Q_EMIT serversChanged(servers);
        },
        Qt::QueuedConnection);
}
