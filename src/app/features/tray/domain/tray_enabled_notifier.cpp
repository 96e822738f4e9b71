/*
 * Loads the stored tray setting and, on a change, saves it before starting or removing the tray.
 */
#include "features/tray/domain/tray_enabled_notifier.h"

#include "core/storage/secure_storage_service.h"
#include "features/tray/domain/tray_service.h"

QCoro::Task<bool> TrayEnabledNotifier::build()
{
    SecureStorageService &storage = ref().read(secureStorageProvider);
    auto reading = storage.getTrayEnabled();
    co_return co_await reading;
}

QCoro::Task<> TrayEnabledNotifier::setEnabled(bool enabled)
{
    SecureStorageService &storage = ref().read(secureStorageProvider);
    auto writing = storage.saveTrayEnabled(enabled);
    co_await writing;
    // Reached only once the save has finished; if that throws, setting and tray stay as they were.
    setState(AsyncValue<bool>::data(enabled));
    TrayService &tray = ref().read(trayServiceProvider);
    if (enabled)
        tray.init();
    else
        tray.destroy();
}
