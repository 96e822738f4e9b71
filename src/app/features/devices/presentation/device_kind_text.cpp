#include "features/devices/presentation/device_kind_text.h"

#include "l10n/app_localizations.h"

QString deviceKindText(DeviceType type, const AppLocalizations &l)
{
    switch (type) {
    case DeviceType::android: return l.devicesKindAndroid();
    case DeviceType::iOS: return l.devicesKindIos();
    case DeviceType::chromeBrowser: return l.devicesKindChromeBrowser();
    case DeviceType::firefoxBrowser: return l.devicesKindFirefoxBrowser();
    case DeviceType::operaBrowser: return l.devicesKindOperaBrowser();
    case DeviceType::edgeBrowser: return l.devicesKindEdgeBrowser();
    case DeviceType::webVault: return l.devicesKindWebVault();
    case DeviceType::ie: return l.devicesKindInternetExplorer();
    case DeviceType::windowsDesktop: return l.devicesKindWindowsDesktop();
    case DeviceType::macOsDesktop: return l.devicesKindMacOsDesktop();
    case DeviceType::linuxDesktop: return l.devicesKindLinuxDesktop();
    case DeviceType::chromeExtension: return l.devicesKindChromeExtension();
    case DeviceType::firefoxExtension: return l.devicesKindFirefoxExtension();
    case DeviceType::edgeExtension: return l.devicesKindEdgeExtension();
    case DeviceType::unknown: break;
    }
    return l.devicesKindUnknown();
}
