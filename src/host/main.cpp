#include "olvarin_app_main.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Olvarin"));
    QApplication::setQuitOnLastWindowClosed(true);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Olvarin"));
    window.resize(1200, 800);
    runOlvarinApp(&window);
    window.show();
    return app.exec();
}
