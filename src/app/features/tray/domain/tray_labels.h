#pragma once

#include <QString>

class AppLocalizations;

// The captions of the tray menu. The defaults are what the menu says before the first caption
// update from the catalogue.
struct TrayLabels
{
    QString open = QStringLiteral("Open Olvarin");
    QString lock = QStringLiteral("Lock");
    QString quit = QStringLiteral("Quit");
    QString copyUsername = QStringLiteral("Copy username");
    QString copyPassword = QStringLiteral("Copy password");
    QString noFavorites = QStringLiteral("No favorites");

    static TrayLabels from(const AppLocalizations &l);
    bool operator==(const TrayLabels &) const = default;
};
