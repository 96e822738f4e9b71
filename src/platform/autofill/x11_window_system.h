#pragma once

#include "platform/autofill/window_system.h"

#include <memory>

class QSocketNotifier;
class X11Display;

// The active window as an EWMH window manager publishes it (_NET_ACTIVE_WINDOW on the root
// window), read over a connection of our own.
class X11WindowSystem : public WindowSystem
{
public:
    X11WindowSystem();
    ~X11WindowSystem() override;

    bool isAvailable() const override { return m_display != nullptr; }
    void setActivationListener(std::function<void(const WindowOwner &)> listener) override;
    bool activate(quint64 window) override;
    bool isActive(quint64 window) const override;
    std::optional<QRect> geometry(quint64 window) const override;

private:
    void readEvents();
    // Xlib may have read events off the socket while waiting for a reply: look at them soon.
    void readEventsLater() const;
    quint64 activeWindow() const;
    WindowOwner ownerOf(quint64 window) const;

    std::unique_ptr<X11Display> m_display;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::function<void(const WindowOwner &)> m_listener;
    quint64 m_seen = 0;
    qint64 m_seenPid = 0;
    unsigned long m_activeAtom = 0;
    unsigned long m_pidAtom = 0;
};
