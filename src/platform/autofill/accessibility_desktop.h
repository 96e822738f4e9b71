#pragma once

#include "platform/autofill/accessible_element.h"

#include <QRect>

#include <optional>

// Whether other applications' fields can be read and typed into.
enum class AccessibilityStatus {
    Ready,
    NoDisplay, // no X server (a Wayland session without XWayland): no way to type into others
    NoBus,     // no accessibility bus on the session
    Disabled,  // the desktop's accessibility is off: applications do not publish their fields
};

// The desktop's accessibility service. Calls block on other processes: run them on the
// accessibility thread only, one at a time.
class AccessibilityDesktop
{
public:
    virtual ~AccessibilityDesktop() = default;

    virtual AccessibilityStatus status() = 0;
    // Turns the desktop's accessibility on where it can; applications that start (or notice)
    // afterwards publish their fields.
    virtual void enable() = 0;
    // The window of the application with this process id that has the focus, else the one at
    // `near` (the window's place on the screen as the window system knows it), else its first.
    virtual AccessibleElementPtr applicationWindow(qint64 pid, std::optional<QRect> near) = 0;
};
