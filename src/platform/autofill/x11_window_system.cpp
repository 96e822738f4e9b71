/*
 * Follows the window manager's active-window property on the root window and reports a change of
 * window or owning process to one listener. The constructor subscribes and records the starting
 * state; after that the socket notifier drives readEvents, which compares the current state with
 * m_seen and m_seenPid. A request that waits for a reply can move events into Xlib's own queue,
 * where the notifier no longer sees them, so readEventsLater schedules another look.
 */
#include "platform/autofill/x11_window_system.h"

#include "platform/autofill/x11_display.h"

#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// One CARDINAL or WINDOW value of a window property; none when it is not set.
std::optional<unsigned long> x11CardinalProperty(Display *display, Window window, Atom property, Atom type)
{
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, 1, False, type, &actualType, &format, &count, &remaining,
                           &data)
            != Success
        || !data) {
        return std::nullopt;
    }
    std::optional<unsigned long> value;
    // A property of another type, or with no item, counts as not set.
    if (actualType == type && format == 32 && count == 1)
        value = *reinterpret_cast<unsigned long *>(data); // Xlib hands 32-bit values as longs
    // The buffer is Xlib's and has to be freed even when the check above rejected its content.
    XFree(data);
    return value;
}

} // namespace

X11WindowSystem::X11WindowSystem() : m_display(X11Display::open())
{
    if (!m_display)
        return;
    Display *display = m_display->get();
    m_activeAtom = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    m_pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    // Selected before the first read: a change between the two steps then shows up as an event,
    // and readEvents drops it if the state is already the recorded one.
    XSelectInput(display, DefaultRootWindow(display), PropertyChangeMask);
    // The window active before we started is no activation of its own.
    m_seen = activeWindow();
    m_seenPid = ownerOf(m_seen).pid;
    XFlush(display);
    m_notifier = std::make_unique<QSocketNotifier>(ConnectionNumber(display), QSocketNotifier::Read);
    // The notifier is also the context object, so the connection ends with it.
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { readEvents(); });
}

// Defaulted here, where the types the header only forward-declares are complete. Members go in
// reverse order, so the notifier stops watching before the display is destroyed.
X11WindowSystem::~X11WindowSystem() = default;

void X11WindowSystem::setActivationListener(std::function<void(const WindowOwner &)> listener)
{
    m_listener = std::move(listener);
}

void X11WindowSystem::readEvents()
{
    Display *display = m_display->get();
    bool activeChanged = false;
    // XNextEvent blocks on an empty queue, hence the XPending check. The batch shrinks to one
    // flag: a switch from A to B and back to A, with the pid unchanged, reports nothing.
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == PropertyNotify && event.xproperty.atom == m_activeAtom)
            activeChanged = true;
    }
    if (!activeChanged)
        return;
    const quint64 active = activeWindow();
    const WindowOwner owner = ownerOf(active);
    // Queued before the early return, because the two reads above waited for replies. The extra
    // run ends at the activeChanged check when nothing came in.
    readEventsLater();
    // The manager also sets the property again to the same window. The same id may belong to
    // another program by now, though: when a program ends, the server hands its id range to the
    // next one to connect, and changes that came in one batch are read as one.
    if (active == m_seen && owner.pid == m_seenPid)
        return;
    m_seen = active;
    m_seenPid = owner.pid;
    // The state above advances without a listener too, so one installed later hears only of later
    // changes.
    if (m_listener)
        m_listener(owner);
}

void X11WindowSystem::readEventsLater() const
{
    auto *self = const_cast<X11WindowSystem *>(this);
    // Runs from the event loop, not inside the caller. A call still pending when the notifier is
    // destroyed is dropped with it.
    QMetaObject::invokeMethod(
        m_notifier.get(), [self] { self->readEvents(); }, Qt::QueuedConnection);
}

quint64 X11WindowSystem::activeWindow() const
{
    Display *display = m_display->get();
    return x11CardinalProperty(display, DefaultRootWindow(display), m_activeAtom, XA_WINDOW).value_or(0);
}

WindowOwner X11WindowSystem::ownerOf(quint64 window) const
{
    WindowOwner owner;
    owner.window = window;
    if (window == 0)
        return owner;
    Display *display = m_display->get();
    // Stays 0 when the window sets no pid, which leaves the executable empty.
    owner.pid = qint64(x11CardinalProperty(display, Window(window), m_pidAtom, XA_CARDINAL).value_or(0));
    XClassHint hint{nullptr, nullptr};
    if (XGetClassHint(display, Window(window), &hint)) {
        owner.windowClass = QString::fromLocal8Bit(hint.res_class);
        XFree(hint.res_name);
        XFree(hint.res_class);
    }
    // The result is ignored: what could not be read stays empty.
    m_display->sync();
    if (owner.pid > 0) {
        // A link /proc/4321/exe to /usr/bin/app gives "app"; an unreadable link gives an empty
        // name.
        const QString exe = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(owner.pid));
        owner.executable = QFileInfo(exe).fileName();
    }
    return owner;
}

// True means that the request went out without an error, not that the window is active now: the
// window manager decides that, and isActive tells.
bool X11WindowSystem::activate(quint64 window)
{
    if (!m_display)
        return false;
    Display *display = m_display->get();
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = Window(window);
    event.xclient.message_type = m_activeAtom;
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2; // from a pager: a request the user made, not focus stealing
    event.xclient.data.l[1] = CurrentTime;
    const Status sent = XSendEvent(display, DefaultRootWindow(display), False,
                                   SubstructureRedirectMask | SubstructureNotifyMask, &event);
    // The sync stands first so that it runs even when sending failed.
    const bool done = m_display->sync() && sent != 0;
    readEventsLater();
    return done;
}

// Asks the server instead of using m_seen, which lags until the events are read.
bool X11WindowSystem::isActive(quint64 window) const
{
    return m_display && activeWindow() == window;
}

std::optional<QRect> X11WindowSystem::geometry(quint64 window) const
{
    if (!m_display || window == 0)
        return std::nullopt;
    Display *display = m_display->get();
    XWindowAttributes attributes;
    Window child = 0;
    int x = 0, y = 0;
    // The window's own origin is translated to the root because the attributes give a position
    // relative to the parent, often the manager's frame. With the frame's origin at 100,200 and
    // the window at 4,30 inside it, the result is 104,230.
    if (!XGetWindowAttributes(display, Window(window), &attributes)
        || !XTranslateCoordinates(display, Window(window), attributes.root, 0, 0, &x, &y, &child)
        || !m_display->sync()) {
        readEventsLater();
        return std::nullopt;
    }
    readEventsLater();
    return QRect(x, y, attributes.width, attributes.height);
}
