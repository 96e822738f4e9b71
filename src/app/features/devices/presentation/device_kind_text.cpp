/*
 * Turns a device's type into a localized kind, and settles whether its stored name or that kind is
 * shown as its name.
 */
#include "features/devices/presentation/device_kind_text.h"

#include "l10n/app_localizations.h"

QString deviceKindText(DeviceType type, const AppLocalizations &l)
{
    switch (type) {
    case DeviceType::Android: return l.devicesKindAndroid();
    case DeviceType::IOS: return l.devicesKindIos();
    case DeviceType::ChromeBrowser: return l.devicesKindChromeBrowser();
    case DeviceType::FirefoxBrowser: return l.devicesKindFirefoxBrowser();
    case DeviceType::OperaBrowser: return l.devicesKindOperaBrowser();
    case DeviceType::EdgeBrowser: return l.devicesKindEdgeBrowser();
    case DeviceType::WebVault: return l.devicesKindWebVault();
    case DeviceType::Ie: return l.devicesKindInternetExplorer();
    case DeviceType::WindowsDesktop: return l.devicesKindWindowsDesktop();
    case DeviceType::MacOsDesktop: return l.devicesKindMacOsDesktop();
    case DeviceType::LinuxDesktop: return l.devicesKindLinuxDesktop();
    case DeviceType::ChromeExtension: return l.devicesKindChromeExtension();
    case DeviceType::FirefoxExtension: return l.devicesKindFirefoxExtension();
    case DeviceType::EdgeExtension: return l.devicesKindEdgeExtension();
    case DeviceType::Unknown: break;
    }
    // Reached for Unknown and for a value outside the listed ones; with no default case, a
    // compiler can warn when a new type lacks its text.
    return l.devicesKindUnknown();
}

QString deviceNameText(const DeviceInfo &device, const AppLocalizations &l)
{
    // Compared with the label of the device's own type only, and exactly: "kitchen-pc" stays as it
    // is, and so does a label in other letter case.
    return device.name == DeviceTypes::label(device.type) ? deviceKindText(device.type, l) : device.name;
}
