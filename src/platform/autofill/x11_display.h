#pragma once

#include <memory>

struct _XDisplay;

// A connection of our own to the X server named by $DISPLAY (XWayland included). Errors on it
// (a window that closed between two requests) are answered as failed requests, never by
// ending the process as Xlib would.
class X11Display
{
public:
    // None when there is no X server to connect to.
    static std::unique_ptr<X11Display> open();
    ~X11Display();
    X11Display(const X11Display &) = delete;
    X11Display &operator=(const X11Display &) = delete;

    _XDisplay *get() const { return m_display; }
    // Waits until the server has handled every request so far; true when none of them failed.
    bool sync();

private:
    explicit X11Display(_XDisplay *display) : m_display(display) {}
    _XDisplay *m_display;
};
