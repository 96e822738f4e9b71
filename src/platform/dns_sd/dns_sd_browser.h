#pragma once

#include <QCoroTask>
#include <QMap>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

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

// A browser failure. Its message is "unsupported" when the platform has no DNS-SD service.
class DnsSdError : public std::runtime_error
{
public:
    explicit DnsSdError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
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

signals:
    void event(const DnsSdEvent &event);
};

using DnsSdBrowserFactory = std::function<std::unique_ptr<DnsSdBrowser>(const QString &serviceType)>;
