// An empty main window, the least a Qt program does before its first frame: what
// first_frame_probe measures the app against.

#include <QApplication>
#include <QMainWindow>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.resize(1200, 800);
    window.show();
    return app.exec();
}
