#pragma once

#include <QRect>
#include <QString>

#include <functional>
#include <optional>

// The owner of a window that became the active one.
struct WindowOwner
{
    quint64 window = 0; // the window system's id
    qint64 pid = 0;     // 0 when the window does not say
    QString executable; // the program's file name
    QString windowClass;
};

// The desktop's windows as the window manager reports them.
class WindowSystem
{
public:
    virtual ~WindowSystem() = default;

    // Whether there is a window system to talk to at all.
    virtual bool isAvailable() const = 0;
    // Called on every change of the active window, on the thread that made the object.
    virtual void setActivationListener(std::function<void(const WindowOwner &)> listener) = 0;
    // Asks the window manager to raise and focus the window; false when it cannot be asked.
    virtual bool activate(quint64 window) = 0;
    // Whether the window is now the active one.
    virtual bool isActive(quint64 window) const = 0;
    // The window's place on the screen, none when it is gone.
    virtual std::optional<QRect> geometry(quint64 window) const = 0;
};
