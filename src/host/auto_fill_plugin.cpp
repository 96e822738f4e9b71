#include "host/auto_fill_plugin.h"

const QString AutoFillPlugin::channelName = QStringLiteral("com.olvarin/autofill");

AutoFillPlugin::~AutoFillPlugin()
{
    if (const auto registry = m_registry.lock())
        registry->setHandler(channelName, {});
}

void AutoFillPlugin::setup(const std::shared_ptr<MethodChannelRegistry> &registry)
{
    m_registry = registry;
    registry->setHandler(channelName, [this](MethodCall call) { return handle(std::move(call)); });
}

QCoro::Task<MethodResult> AutoFillPlugin::handle(MethodCall call)
{
    Q_UNUSED(call)
    co_return MethodResult::notImplemented();
}
