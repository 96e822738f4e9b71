/*
 * Loads a catalogue directly through the delegate, without a window.
 */
#include "core/l10n/localizations_without_scope.h"

#include "core/l10n/locale_resolution.h"

#include <QLocale>

std::shared_ptr<const AppLocalizations> localizationsWithoutScope(const QString &preferredLocale)
{
    // result() hands the catalogue over synchronously, blocking until the future has finished.
    return AppLocalizationsDelegate().load(resolveAppLocale(preferredLocale, QLocale::system().uiLanguages())).result();
}
