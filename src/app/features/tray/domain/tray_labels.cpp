/*
 * Fills the tray captions from the catalogue; their order must match the struct's fields.
 */
#include "features/tray/domain/tray_labels.h"

#include "l10n/app_localizations.h"

TrayLabels TrayLabels::from(const AppLocalizations &l)
{
    return {l.trayOpenApp(),      l.trayLock(),         l.trayQuit(),
            l.trayCopyUsername(), l.trayCopyPassword(), l.trayNoFavorites()};
}
