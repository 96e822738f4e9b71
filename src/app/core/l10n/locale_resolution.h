#pragma once

#include <QString>
#include <QStringList>

// The locale the application uses: the user's preferred locale (empty when none is chosen)
// unchanged, else the first supported language matching the language code of the system's first
// preferred locale, else "en". Only the first system locale counts. A preferred locale whose
// language has no catalogue counts as none.
QString resolveAppLocale(const QString &preferred, const QStringList &systemLocales);
