#pragma once

#include "features/settings/presentation/settings_page_links.h"

// The links of this application: the pages and cards of other features that the settings page
// leads to. Features whose pages arrive later are wired in here.
SettingsPageLinks defaultSettingsPageLinks();
