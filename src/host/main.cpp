#include "host/main_window.h"
#include "olvarin_app_main.h"
#include "platform/debug_log.h"
#include "platform/memory/allocator_tuning.h"
#include "platform/process/process_hardening.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    const bool coreDumpsOff = hardenProcess();
    keepFreedMemoryForReuse();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Olvarin"));
    if (!coreDumpsOff)
        debugLog(QStringLiteral("[Olvarin] could not turn core dumps off"));
    QApplication::setQuitOnLastWindowClosed(true);
    MainWindow window(runOlvarinApp);
    window.show();
    return app.exec();
}
