#include "host/platform_plugins.h"

#include <QMainWindow>
#include <QPointer>

namespace {

// Plug-in names in the order the host registers them, each with the layer that stands in
// for it on Linux (see src/platform).
const char *const pluginNames[] = {
    "dns_sd",             // Avahi browser
    "device_info",        // no caller
    "file_selector",      // Qt file dialogs
    "oauth2",             // QtNetworkAuth, loopback redirect
    "keychain",           // SecretServiceKeychain
    "icloud_drive",       // not available on Linux
    "local_auth",         // biometrics: reported unavailable
    "open_file",          // QDesktopServices
    "package_info",       // no caller
    "passkeys",           // security keys / not supported
    "screen_info",        // no caller
    "preferences",        // PreferencesStore
    "sqlite",             // SQLite C API
    "tray",               // QSystemTrayIcon
    "user_agent",         // no caller
    "url_launcher",       // QDesktopServices
    "window",             // the channel below
};

QCoro::Task<MethodResult> windowCall(QPointer<QMainWindow> window, MethodCall call)
{
    if (!window)
        co_return MethodResult::error(QStringLiteral("NO_WINDOW"), QStringLiteral("no_window"));
    if (call.method == QLatin1String("show")) {
        window->show();
    } else if (call.method == QLatin1String("focus")) {
        window->show();
        window->raise();
        window->activateWindow();
    } else if (call.method == QLatin1String("close")) {
        window->close();
    } else if (call.method == QLatin1String("isVisible")) {
        co_return MethodResult::success(window->isVisible());
    } else {
        co_return MethodResult::notImplemented();
    }
    co_return MethodResult::success();
}

} // namespace

void registerPlatformPlugins(MethodChannelRegistry &registry, QMainWindow *window)
{
    for (const char *name : pluginNames)
        registry.registerPlugin(QString::fromLatin1(name));
    QPointer<QMainWindow> guarded(window);
    registry.setHandler(QStringLiteral("olvarin/window"),
                        [guarded](MethodCall call) { return windowCall(guarded, std::move(call)); });
}
