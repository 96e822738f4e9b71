#pragma once

class QMainWindow;

// The library's entry point: builds the application's services and root view inside the
// host's main window. Returns when set-up is done; the host runs the event loop.
void runOlvarinApp(QMainWindow *window);
