#pragma once

#include <QString>

class AppLocalizations;

// The captions of the tray menu, from the catalogue of the current language.
struct TrayLabels
{
    QString open;
    QString lock;
    QString quit;
    QString copyUsername;
    QString copyPassword;
    QString noFavorites;

    static TrayLabels from(const AppLocalizations &l);
    bool operator==(const TrayLabels &) const = default;
};
