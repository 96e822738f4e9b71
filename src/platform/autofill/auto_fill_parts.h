#pragma once

#include <QtGlobal>

#include <memory>

class AccessibilityDesktop;
class Clock;
class SyntheticInput;
class WindowSystem;
class WorkerRunner;

// What the host's auto-fill needs of the desktop. The window system and the input run on the
// UI thread; the accessibility desktop only inside jobs of `accessibilityThread`.
struct AutoFillParts
{
    std::shared_ptr<WindowSystem> windows;
    std::shared_ptr<AccessibilityDesktop> accessibility;
    std::shared_ptr<SyntheticInput> input;
    std::shared_ptr<WorkerRunner> accessibilityThread;
    std::shared_ptr<Clock> clock;
    qint64 ownPid = 0;
};

// X11 for windows and input (XTest), AT-SPI for fields, on a thread of their own.
AutoFillParts linuxAutoFillParts();
