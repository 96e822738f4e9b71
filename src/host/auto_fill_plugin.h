#pragma once

#include "platform/channel/method_channel.h"

#include <memory>

// The host's half of one-click filling, answering on "com.olvarin/autofill". The desktop
// side (tracking the previously active window, finding its fields, typing) plugs in at
// handle(); until it exists every method answers not-implemented, which the library's
// bridge reports as a general failure.
class AutoFillPlugin
{
public:
    static const QString channelName; // "com.olvarin/autofill"

    AutoFillPlugin() = default;
    AutoFillPlugin(const AutoFillPlugin &) = delete;
    AutoFillPlugin &operator=(const AutoFillPlugin &) = delete;
    // Takes its handler off the registry, which outlives it.
    ~AutoFillPlugin();

    // Installs the channel handler; called once by the main window.
    void setup(const std::shared_ptr<MethodChannelRegistry> &registry);

    QCoro::Task<MethodResult> handle(MethodCall call);

private:
    std::weak_ptr<MethodChannelRegistry> m_registry;
};
