/*
 * Routes a call to the handler installed under the channel's name and turns its reply into a value
 * or an exception. Missing handlers become a not-implemented result in the registry, and only
 * invokeMethod throws for it.
 */
#include "platform/channel/method_channel.h"

std::shared_ptr<MethodChannelRegistry> MethodChannelRegistry::instance()
{
    static const auto registry = std::make_shared<MethodChannelRegistry>();
    return registry;
}

void MethodChannelRegistry::setHandler(const QString &channel, Handler handler)
{
    if (handler)
        m_handlers.insert(channel, std::move(handler));
    else
        m_handlers.remove(channel);
}

QCoro::Task<MethodResult> MethodChannelRegistry::invoke(QString channel, MethodCall call)
{
    const auto it = m_handlers.constFind(channel);
    if (it == m_handlers.cend())
        co_return MethodResult::notImplemented();
    // A copy: the handler may be replaced while this call is in flight.
    const Handler handler = *it;
    auto reply = handler(std::move(call));
    // Awaited here so that the handler's copy, with whatever it captured, outlives the suspended
    // reply.
    co_return co_await reply;
}

QCoro::Task<QVariant> MethodChannel::invokeMethod(QString method, QVariant arguments)
{
    // The method name is copied, not moved, because the exception at the end still needs it.
    auto reply = m_registry->invoke(m_name, MethodCall{method, std::move(arguments)});
    const MethodResult result = co_await reply;
    switch (result.kind()) {
    case MethodResult::Kind::Success:
        co_return result.value();
    case MethodResult::Kind::Error:
        throw MethodChannelError(result.code(), result.message(), result.details());
    case MethodResult::Kind::NotImplemented:
        break;
    }
    throw MethodNotImplemented(m_name, method);
}
