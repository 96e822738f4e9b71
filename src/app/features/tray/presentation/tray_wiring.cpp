/*
 * Makes the tray service provider build its service over the desktop's system tray icon.
 */
#include "features/tray/presentation/tray_wiring.h"

#include "features/tray/presentation/system_tray_icon.h"

std::vector<Override> trayWiring()
{
    return {
        trayServiceProvider.overrideWith(makeSystemTrayService),
    };
}
