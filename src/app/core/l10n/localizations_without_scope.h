#pragma once

#include "l10n/app_localizations.h"

#include <QString>

#include <memory>

// The catalogue for texts shown outside any window of the app (the start-up failure box, the
// browser page after a cloud sign-in): the chosen language when given, else the system's, with
// the same resolution as the windows use.
std::shared_ptr<const AppLocalizations> localizationsWithoutScope(const QString &preferredLocale = QString());
