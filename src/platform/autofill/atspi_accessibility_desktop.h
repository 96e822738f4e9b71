#pragma once

#include "platform/autofill/accessibility_desktop.h"

// The desktop's AT-SPI accessibility bus through libatspi. Blocking: every call waits for the
// bus or an application. All calls must come from one thread (libatspi keeps global state).
class AtspiAccessibilityDesktop : public AccessibilityDesktop
{
public:
    AtspiAccessibilityDesktop();
    ~AtspiAccessibilityDesktop() override;

    AccessibilityStatus status() override;
    void enable() override;
    AccessibleElementPtr applicationWindow(qint64 pid, std::optional<QRect> near) override;

private:
    bool connect();

    bool m_connected = false;
    void *m_context = nullptr; // the GMainContext libatspi's connection is attached to
};
