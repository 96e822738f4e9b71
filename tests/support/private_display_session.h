#pragma once

#include "support/child_process.h"

#include <QStandardPaths>
#include <QString>

// An X server (Xvfb) and a session bus (dbus-daemon) of the test's own, with this process's
// environment pointed at them (Qt on xcb, no desktop's platform theme). When they cannot
// start, skipReason says why.
struct PrivateDisplaySession
{
    ChildProcess xvfb;
    ChildProcess bus;
    QString skipReason;

    bool start()
    {
        for (const char *program : {"Xvfb", "dbus-daemon"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty()) {
                skipReason = QStringLiteral("%1 is not installed").arg(QString::fromLatin1(program));
                return false;
            }
        }
        if (!xvfb.start({"Xvfb", "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"}, false)) {
            skipReason = QStringLiteral("Xvfb could not be started");
            return false;
        }
        const QByteArray display = xvfb.readLine(15000).trimmed();
        if (display.isEmpty()) {
            skipReason = QStringLiteral("Xvfb did not report a display");
            return false;
        }
        if (!bus.start({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--nosyslog", "--print-address=1"},
                       false)) {
            skipReason = QStringLiteral("dbus-daemon could not be started");
            return false;
        }
        const QByteArray address = bus.readLine(10000).trimmed();
        if (address.isEmpty()) {
            skipReason = QStringLiteral("dbus-daemon did not report an address");
            return false;
        }
        qputenv("DISPLAY", ":" + display);
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        qputenv("QT_QPA_PLATFORM", "xcb");
        qunsetenv("WAYLAND_DISPLAY");
        // The generic desktop: no desktop's own platform theme steps in.
        qunsetenv("XDG_CURRENT_DESKTOP");
        qunsetenv("DESKTOP_SESSION");
        qunsetenv("QT_QPA_PLATFORMTHEME");
        return true;
    }
    void stop()
    {
        bus.stop();
        xvfb.stop();
    }
};
