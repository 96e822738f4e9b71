#pragma once

#include "platform/dns_sd/dns_sd_browser.h"

#include <QList>
#include <QPointer>

#include <optional>

// A browser for tests: events are pushed by the test, failures are set up beforehand.
class FakeDnsSdBrowser : public DnsSdBrowser
{
    Q_OBJECT
public:
    explicit FakeDnsSdBrowser(const QString &serviceType) : m_serviceType(serviceType) {}

    QCoro::Task<> ready() override;
    QCoro::Task<> start() override;
    QCoro::Task<> stop() override;

    QString serviceType() const { return m_serviceType; }
    bool isRunning() const { return m_running; }

    void resolved(const QString &name, const QString &host, int port, const QMap<QString, QString> &attributes = {});
    void lost(const QString &name, const QString &host = {}, int port = 0);
    void send(const DnsSdEvent &event) { Q_EMIT this->event(event); }

    std::optional<DnsSdError> readyError; // set: ready() throws it
    std::optional<DnsSdError> startError;
    std::optional<DnsSdError> stopError;
    int startCount = 0;
    int stopCount = 0;

private:
    QString m_serviceType;
    bool m_running = false;
};

// Hands out fake browsers and remembers them, so a test can drive the one the code under test made.
class FakeDnsSdBrowserFactory
{
public:
    DnsSdBrowserFactory factory();
    FakeDnsSdBrowser *last() const { return m_browsers.isEmpty() ? nullptr : m_browsers.last().data(); }
    int created() const { return int(m_browsers.size()); }

    std::optional<DnsSdError> readyError;
    std::optional<DnsSdError> startError;
    std::optional<DnsSdError> stopError;

private:
    QList<QPointer<FakeDnsSdBrowser>> m_browsers;
};
