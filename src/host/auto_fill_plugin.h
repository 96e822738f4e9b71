#pragma once

#include "platform/channel/method_channel.h"

#include <memory>

// The host's half of one-click filling, answering on "com.olvarin/autofill". The desktop
// side (tracking the previously active window, finding its fields, typing) plugs in at
// handle(); until it exists every method answers not-implemented, which the library's
// bridge reports as a general failure. The library calls:
//   "fillCredentials" {"username", "password"} -> no value, or an error "NO_TARGET",
//       "NO_PERMISSION", "NO_FIELDS", "INVALID_ARGS";
//   "requestPermission" -> no value (turn on the desktop's accessibility where it can);
//   "previousApplication" -> {"activation": count of activations of other applications,
//       "pid", "executable", "windowClass"} of the last active other application, or no
//       value; launch-and-fill waits for the launched program to show up here.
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
