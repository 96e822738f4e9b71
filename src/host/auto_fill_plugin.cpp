#include "host/auto_fill_plugin.h"

#include "platform/autofill/auto_fill_service.h"

const QString AutoFillPlugin::channelName = QStringLiteral("com.olvarin/autofill");

AutoFillPlugin::AutoFillPlugin() : AutoFillPlugin(linuxAutoFillParts()) {}

AutoFillPlugin::AutoFillPlugin(AutoFillParts parts) : m_service(std::make_unique<AutoFillService>(std::move(parts))) {}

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
    return m_service->handle(std::move(call));
}
