/*
 * Assembles the auto-fill's desktop parts from X11, XTest and AT-SPI, with the window system
 * reporting itself available only if the input is too.
 */
#include "platform/autofill/auto_fill_parts.h"

#include "foundation/worker/worker_runner.h"
#include "platform/autofill/atspi_accessibility_desktop.h"
#include "platform/autofill/x11_window_system.h"
#include "platform/autofill/xtest_synthetic_input.h"
#include "platform/clock/clock.h"

#include <unistd.h>

namespace {

// Without XTest no key reaches another window: that counts as no window system.
class XTestWindowSystem : public X11WindowSystem
{
public:
    explicit XTestWindowSystem(bool inputAvailable) : m_inputAvailable(inputAvailable) {}
    bool isAvailable() const override { return m_inputAvailable && X11WindowSystem::isAvailable(); }

private:
    bool m_inputAvailable;
};

} // namespace

AutoFillParts linuxAutoFillParts()
{
    AutoFillParts parts;
    auto input = std::make_shared<XTestSyntheticInput>();
    // The input's availability is copied here once, so the input has to be made first.
    parts.windows = std::make_shared<XTestWindowSystem>(input->isAvailable());
    parts.input = input;
    parts.accessibility = std::make_shared<AtspiAccessibilityDesktop>();
    parts.accessibilityThread = std::make_shared<DedicatedThreadWorkerRunner>();
    parts.clock = std::make_shared<SystemClock>();
    // The activation record skips windows with this pid, which keeps the application from becoming
    // its own fill target.
    parts.ownPid = qint64(getpid());
    return parts;
}
