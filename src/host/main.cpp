/*
 * Starts the process in a fixed order: logging, process and allocator set-up, the application
 * object, the claim on the profile, then the window. The claim decides whether this start goes on,
 * ends at once or only shows a message. When it goes on, later starts reach the window through the
 * guard's signal.
 */
#include "host/main_window.h"
#include "shell/olvarin_app_main.h"
#include "platform/debug_log.h"
#include "platform/instance/local_instance_guard.h"
#include "platform/memory/allocator_tuning.h"
#include "platform/process/process_hardening.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QStandardPaths>

namespace {
Q_LOGGING_CATEGORY(lcOlvarin, "olvarin.Olvarin", QtWarningMsg)
}

int main(int argc, char *argv[])
{
    useTaggedLogLines();
    const bool hardened = hardenProcess();
    keepFreedMemoryForReuse();
    QApplication app(argc, argv);
    // Set before the guard is made: AppDataLocation contains the application name, so the claimed
    // path depends on it.
    QApplication::setApplicationName(QStringLiteral("Olvarin"));
    if (!hardened)
        qCWarning(lcOlvarin) << "could not turn core dumps or memory access by other processes off";
    QApplication::setQuitOnLastWindowClosed(true);
    // Two copies on one profile would both write its offline store: a later start hands over.
    LocalInstanceGuard instance(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    switch (instance.claim()) {
    case InstanceGuard::Claim::HandedOver:
        qCInfo(lcOlvarin).noquote() << "this profile is open in a running copy, which was asked to show itself";
        return 0;
    case InstanceGuard::Claim::Unreachable:
        qCWarning(lcOlvarin).noquote() << "this profile is open in a running copy that could not be reached:"
                                       << instance.errorText();
        // The event loop runs for this message alone; no main window is made, so the profile is
        // not opened twice.
        showRunningCopyUnreachable();
        return app.exec();
    case InstanceGuard::Claim::Failed:
        qCWarning(lcOlvarin).noquote() << "could not make sure no other copy runs on this profile:"
                                       << instance.errorText();
        // Goes on to open the window although the claim is undecided.
        break;
    case InstanceGuard::Claim::First:
        if (!instance.errorText().isEmpty())
            qCWarning(lcOlvarin).noquote() << "later starts cannot reach this copy:" << instance.errorText();
        break;
    }
    // The constructor runs the entry function, so whether the start failed is known once it
    // returns.
    MainWindow window(runOlvarinApp);
    QObject::connect(&instance, &InstanceGuard::raiseRequested, &window, [&window] {
        qCInfo(lcOlvarin) << "a later start on this profile asked this copy to show itself";
        window.showInFront();
    });
    // A start that failed at once shows only the message saying why.
    if (!olvarinStartFailed())
        window.show();
    return app.exec();
}
