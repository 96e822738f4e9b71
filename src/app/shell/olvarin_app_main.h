#pragma once

#include "shell/startup_keychain_wait.h"

#include <functional>
#include <memory>

class KeychainBackend;
class QMainWindow;

// How the application starts: the keychain it keeps its secrets in and how long it waits for it.
struct OlvarinStartup
{
    // By default the desktop's Secret Service, refused at once when none is on the session bus.
    std::function<std::shared_ptr<KeychainBackend>()> keychain;
    StartupKeychainWait::Timing keychainTiming;
};

// The library's entry point: builds the application's services and root view inside the
// host's main window. Returns when set-up has started; the host runs the event loop. The first
// screen shows at once while the keychain opens, which may wait for a password the desktop asks
// for. When a start-up step fails (no Secret Service, a keychain that does not answer in time) a
// message box in place of the window says why and what to do, and the application ends with
// status 1 once that message is closed.
void runOlvarinApp(QMainWindow *window);
// The same with a keychain and timing of its own.
void runOlvarinAppWith(QMainWindow *window, OlvarinStartup startup);

// Whether a start-up step failed; the host then does not show its (empty) window.
bool olvarinStartFailed();

// Tells the person, in a box of its own, that Olvarin already runs on this profile but could not
// be brought to the front; the application ends with status 1 once the box is closed.
void showRunningCopyUnreachable();
