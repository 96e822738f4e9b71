#include "olvarin_app_main.h"

#include <QLabel>
#include <QMainWindow>

void runOlvarinApp(QMainWindow *window)
{
    window->setCentralWidget(new QLabel(QStringLiteral("Olvarin"), window));
}
