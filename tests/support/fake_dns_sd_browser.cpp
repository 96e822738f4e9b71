/*
 * Plays a DNS-SD browser without a network: the lifecycle calls count themselves, then throw the
 * error set for them or emit the matching event, while resolved() and lost() emit service events
 * on a test's demand. The factory copies its errors into the browsers it makes.
 */
#include "support/fake_dns_sd_browser.h"

QCoro::Task<> FakeDnsSdBrowser::ready()
{
    if (readyError)
        throw *readyError;
    co_return;
}

QCoro::Task<> FakeDnsSdBrowser::start()
{
    ++startCount;
    if (startError)
        throw *startError;
    // Reached only without an error, so a failed start is counted but neither runs nor emits
    // Started.
    m_running = true;
    Q_EMIT event({DnsSdEvent::Kind::Started, std::nullopt});
    co_return;
}

QCoro::Task<> FakeDnsSdBrowser::stop()
{
    ++stopCount;
    // Cleared before the throw: a failed stop still ends running, but emits no Stopped.
    m_running = false;
    if (stopError)
        throw *stopError;
    Q_EMIT event({DnsSdEvent::Kind::Stopped, std::nullopt});
    co_return;
}

void FakeDnsSdBrowser::resolved(const QString &name, const QString &host, int port,
                                const QMap<QString, QString> &attributes)
{
    Q_EMIT event({DnsSdEvent::Kind::Resolved,
                  DnsSdService{name, m_serviceType, QStringLiteral("local"), host, port, attributes, true}});
}

void FakeDnsSdBrowser::lost(const QString &name, const QString &host, int port)
{
    // Without a host the lost service is marked as unresolved.
    DnsSdService service{name, m_serviceType, QStringLiteral("local"), host, port, {}, !host.isEmpty()};
    Q_EMIT event({DnsSdEvent::Kind::Lost, service});
}

DnsSdBrowserFactory FakeDnsSdBrowserFactory::factory()
{
    // Captures the factory object, which must outlive the function. Errors changed later affect
    // only browsers made afterwards.
    return [this](const QString &serviceType) {
        auto browser = std::make_unique<FakeDnsSdBrowser>(serviceType);
        browser->readyError = readyError;
        browser->startError = startError;
        browser->stopError = stopError;
        m_browsers.append(browser.get());
        return browser;
    };
}
