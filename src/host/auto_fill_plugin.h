#pragma once

#include "platform/autofill/auto_fill_parts.h"
#include "platform/channel/method_channel.h"

#include <memory>

class AutoFillService;

// The host's half of one-click filling, answering on "com.olvarin/autofill":
//   "fillCredentials" {"username", "password"} -> no value once the last key has been sent, or
//       an error "NO_TARGET", "NO_PERMISSION", "NO_FIELDS", "INVALID_ARGS", or
//       "FILL_IN_PROGRESS" while another request is still typing;
//   "checkPermission" -> whether fields of other applications can be read and typed into;
//   "requestPermission" -> no value (turns the desktop's accessibility on where it can);
//   "previousApplication" -> {"activation": count of activations of other applications,
//       "pid", "executable", "windowClass"} of the last active other application, or no
//       value; launch-and-fill waits for the launched program to show up here.
// Other methods answer not-implemented.
class AutoFillPlugin
{
public:
    static const QString channelName; // "com.olvarin/autofill"

    // On this desktop's window system, accessibility bus and input.
    AutoFillPlugin();
    explicit AutoFillPlugin(AutoFillParts parts);
    AutoFillPlugin(const AutoFillPlugin &) = delete;
    AutoFillPlugin &operator=(const AutoFillPlugin &) = delete;
    // Takes its handler off the registry, which outlives it; a running request is answered
    // "PLUGIN_CLOSED" at its next step.
    ~AutoFillPlugin();

    // Installs the channel handler; called once by the main window. The active window is
    // followed from the plug-in's creation.
    void setup(const std::shared_ptr<MethodChannelRegistry> &registry);

    QCoro::Task<MethodResult> handle(MethodCall call);

private:
    std::unique_ptr<AutoFillService> m_service;
    std::weak_ptr<MethodChannelRegistry> m_registry;
};
