#pragma once

class QMainWindow;

// The library's entry point: builds the application's services and root view inside the
// host's main window. Returns when set-up has started; the host runs the event loop. When
// a start-up step fails (no Secret Service, for one) a message box in place of the window says
// why, and the application ends with status 1 once that message is closed.
void runOlvarinApp(QMainWindow *window);

// Whether a start-up step failed; the host then does not show its (empty) window.
bool olvarinStartFailed();

// Tells the person, in a box of its own, that Olvarin already runs on this profile but could not
// be brought to the front; the application ends with status 1 once the box is closed.
void showRunningCopyUnreachable();
