#pragma once

#include "platform/platform_error.h"

#include <QCoroTask>
#include <QMap>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// One DNS-SD service instance as the browser knows it. host and port are set once it is resolved.
struct DnsSdService
{
    QString name;
    QString type;
    QString domain;
    QString host;
    int port = 0;
    QMap<QString, QString> attributes; // TXT "key=value" pairs; a key without "=" maps to ""
    bool resolved = false;
};

struct DnsSdEvent
{
    enum class Kind { Started, Found, Resolved, ResolveFailed, Lost, Stopped, Unknown };

    Kind kind = Kind::Unknown;
    std::optional<DnsSdService> service;
};

// A browser failure: its code says what a person can do about it, its detail holds the DNS-SD
// service's own words (for the log).
class DnsSdError : public PlatformError
{
public:
    enum class Kind {
        Unsupported,   // no session bus to reach a DNS-SD service on
        DaemonMissing, // the service does not run or does not answer us
        NoNetwork,
        TimedOut,
        Failed,
    };

    explicit DnsSdError(Kind kind, const QString &message = {}) : PlatformError(codeOf(kind), message), m_kind(kind) {}
    Kind kind() const { return m_kind; }
    const QString &message() const { return detail(); }

    static QString codeOf(Kind kind)
    {
        switch (kind) {
        case Kind::Unsupported: return QStringLiteral("lan_unsupported");
        case Kind::DaemonMissing: return QStringLiteral("lan_daemon_missing");
        case Kind::NoNetwork: return QStringLiteral("lan_no_network");
        case Kind::TimedOut: return QStringLiteral("lan_timed_out");
        case Kind::Failed: break;
        }
        return QStringLiteral("lan_failed");
    }

private:
    Kind m_kind;
};

// Browses one service type. Found services are resolved by the browser itself and reported as
// Resolved events; a Lost event carries the resolved service while the browser still knows it.
class DnsSdBrowser : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QCoro::Task<> ready() = 0; // throws DnsSdError
    virtual QCoro::Task<> start() = 0; // throws DnsSdError
    virtual QCoro::Task<> stop() = 0;  // throws DnsSdError

Q_SIGNALS:
    void event(const DnsSdEvent &event);
};

using DnsSdBrowserFactory = std::function<std::unique_ptr<DnsSdBrowser>(const QString &serviceType)>;
