#include "host/main_window.h"
#include "olvarin_app_main.h"
#include "platform/debug_log.h"
#include "platform/memory/allocator_tuning.h"
#include "platform/process/process_hardening.h"

#include <QApplication>
#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcOlvarin, "olvarin.Olvarin", QtWarningMsg)
}

int main(int argc, char *argv[])
{
    useTaggedLogLines();
    const bool hardened = hardenProcess();
    keepFreedMemoryForReuse();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Olvarin"));
    if (!hardened)
        qCWarning(lcOlvarin) << "could not turn core dumps or memory access by other processes off";
    QApplication::setQuitOnLastWindowClosed(true);
    MainWindow window(runOlvarinApp);
    // A start that failed at once shows only the message saying why.
    if (!olvarinStartFailed())
        window.show();
    return app.exec();
}
