#pragma once

class QMainWindow;

// The library's entry point: builds the application's services and root view inside the
// host's main window. Returns when set-up has started; the host runs the event loop. When
// a start-up step fails (no Secret Service, for one) the window shows why and the
// application ends with status 1 once that message is closed.
void runOlvarinApp(QMainWindow *window);
