#include "host/main_window.h"
#include "olvarin_app_main.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Olvarin"));
    QApplication::setQuitOnLastWindowClosed(true);
    MainWindow window(runOlvarinApp);
    window.show();
    return app.exec();
}
