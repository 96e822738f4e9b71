/*
 * Opens X connections whose protocol errors are noted per display instead of reaching Xlib's
 * default handler, which ends the process. The handler marks a display as failed, and sync()
 * reports and clears that mark.
 */
#include "platform/autofill/x11_display.h"

#include <QByteArray>
#include <QMutex>
#include <QSet>

#include <X11/Xlib.h>

namespace {

QMutex x11DisplaysLock;
QSet<Display *> x11OwnDisplays;
QSet<Display *> x11FailedDisplays;
XErrorHandler x11PreviousHandler = nullptr;

int x11QuietErrorHandler(Display *display, XErrorEvent *event)
{
    {
        // The block releases the lock before the previous handler is called.
        QMutexLocker locker(&x11DisplaysLock);
        if (x11OwnDisplays.contains(display)) {
            x11FailedDisplays.insert(display);
            return 0;
        }
    }
    return x11PreviousHandler ? x11PreviousHandler(display, event) : 0;
}

} // namespace

std::unique_ptr<X11Display> X11Display::open()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return nullptr;
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return nullptr;
    QMutexLocker locker(&x11DisplaysLock);
    if (x11OwnDisplays.isEmpty()) {
        // The handler is the process's: others' connections keep theirs.
        XErrorHandler previous = XSetErrorHandler(x11QuietErrorHandler);
        // The handler stays installed after the last display closes; storing it as its own
        // predecessor on a reopen would make it call itself endlessly.
        if (previous != x11QuietErrorHandler)
            x11PreviousHandler = previous;
    }
    x11OwnDisplays.insert(display);
    return std::unique_ptr<X11Display>(new X11Display(display));
}

X11Display::~X11Display()
{
    {
        // Released before XCloseDisplay, which can still run the error handler, and that takes the
        // same lock.
        QMutexLocker locker(&x11DisplaysLock);
        x11OwnDisplays.remove(m_display);
        x11FailedDisplays.remove(m_display);
    }
    XCloseDisplay(m_display);
}

bool X11Display::sync()
{
    // Waits until the server has processed all requests, so their errors are already marked; it
    // runs unlocked because the handler locks.
    XSync(m_display, False);
    QMutexLocker locker(&x11DisplaysLock);
    return !x11FailedDisplays.remove(m_display);
}
