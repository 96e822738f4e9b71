#pragma once

#include "foundation/state/provider_container.h"

#include <functional>

class QWidget;

// The pages and cards the settings page leads to that other features provide; the application
// fills them in (shell/default_settings_page_links.h), so that settings needs none of them. The page shows
// each link row in its place whatever is filled in here; a row whose opener is empty stays
// disabled. A section whose card builder is empty is left out.
struct SettingsPageLinks
{
    // Opens a page over `host` (the settings page).
    using Opener = std::function<void(QWidget *host, ProviderContainer &container)>;
    // Builds the card of a section (under the section's header).
    using CardBuilder = std::function<QWidget *(ProviderContainer &container, QWidget *parent)>;

    Opener privacyPolicy;
    Opener thirdPartyVaults; // import from other password managers
    Opener passwordHealth;
    Opener profiles; // profile management
    Opener statistics;
    Opener auditLog;
    Opener emergencyAccess; // server mode only
    Opener devices;         // server mode only
    Opener secretsManager;  // server mode only
    Opener csvImport;
    Opener cloudBackup; // local vault mode only

    CardBuilder remoteControlApps;
    CardBuilder emailAlias;
    CardBuilder passkeys;
};
