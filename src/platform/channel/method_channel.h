#pragma once

#include "platform/state/provider.h"

#include <QHash>
#include <QString>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <functional>
#include <stdexcept>

// One request on a channel: a method name and its arguments, copied across.
struct MethodCall
{
    QString method;
    QVariant arguments;
};

// The one reply to a call: a value (possibly none), an error, or "not implemented".
class MethodResult
{
public:
    enum class Kind { Success, Error, NotImplemented };

    static MethodResult success(QVariant value = {}) { return MethodResult(Kind::Success, std::move(value)); }
    static MethodResult error(QString code, QString message = {}, QVariant details = {})
    {
        MethodResult r(Kind::Error, {});
        r.m_code = std::move(code);
        r.m_message = std::move(message);
        r.m_details = std::move(details);
        return r;
    }
    static MethodResult notImplemented() { return MethodResult(Kind::NotImplemented, {}); }

    Kind kind() const { return m_kind; }
    const QVariant &value() const { return m_value; }
    const QString &code() const { return m_code; }
    const QString &message() const { return m_message; }
    const QVariant &details() const { return m_details; }

private:
    MethodResult(Kind kind, QVariant value) : m_kind(kind), m_value(std::move(value)) {}
    Kind m_kind;
    QVariant m_value;
    QString m_code;
    QString m_message;
    QVariant m_details;
};

// An error reply, thrown to the caller of MethodChannel::invokeMethod.
class MethodChannelError : public std::runtime_error
{
public:
    MethodChannelError(QString code, QString message, QVariant details)
        : std::runtime_error(code.toStdString())
        , m_code(std::move(code)), m_message(std::move(message)), m_details(std::move(details)) {}
    const QString &code() const { return m_code; }
    const QString &message() const { return m_message; }
    const QVariant &details() const { return m_details; }

private:
    QString m_code;
    QString m_message;
    QVariant m_details;
};

// Thrown when no handler knows the channel or the method.
class MethodNotImplemented : public std::runtime_error
{
public:
    MethodNotImplemented(const QString &channel, const QString &method)
        : std::runtime_error(QStringLiteral("No implementation found for method %1 on channel %2")
                                 .arg(method, channel).toStdString()) {}
};

// Named channels between the library and the host, in process: channel name -> handler.
class MethodChannelRegistry
{
public:
    // Handlers take the call by value: they may reply later, after the caller's data is gone.
    using Handler = std::function<QCoro::Task<MethodResult>(MethodCall)>;

    // The process's registry, which the host fills and the library calls.
    static std::shared_ptr<MethodChannelRegistry> instance();

    // Installs (or, with an empty handler, removes) the handler of a channel.
    void setHandler(const QString &channel, Handler handler);
    bool hasHandler(const QString &channel) const { return m_handlers.contains(channel); }
    // Answers not-implemented for a channel without a handler.
    QCoro::Task<MethodResult> invoke(QString channel, MethodCall call);

private:
    QHash<QString, Handler> m_handlers;
};

inline const Provider<MethodChannelRegistry> methodChannelRegistryProvider{
    [](Ref &) { return MethodChannelRegistry::instance(); }};

// The calling side of one channel.
class MethodChannel
{
public:
    MethodChannel(std::shared_ptr<MethodChannelRegistry> registry, QString name)
        : m_registry(std::move(registry)), m_name(std::move(name)) {}
    // Over a registry that its owner (a provider container) keeps alive beyond the call.
    static MethodChannel borrowing(MethodChannelRegistry &registry, QString name)
    {
        return MethodChannel(std::shared_ptr<MethodChannelRegistry>(std::shared_ptr<void>(), &registry),
                             std::move(name));
    }
    const QString &name() const { return m_name; }

    // The reply's value; throws MethodChannelError or MethodNotImplemented.
    QCoro::Task<QVariant> invokeMethod(QString method, QVariant arguments = {});

private:
    std::shared_ptr<MethodChannelRegistry> m_registry;
    QString m_name;
};
