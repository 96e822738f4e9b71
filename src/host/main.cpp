#include "host/main_window.h"
#include "olvarin_app_main.h"
#include "platform/memory/allocator_tuning.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    keepFreedMemoryForReuse();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Olvarin"));
    QApplication::setQuitOnLastWindowClosed(true);
    MainWindow window(runOlvarinApp);
    window.show();
    return app.exec();
}
