#pragma once

#include <QStandardPaths>
#include <QString>
#include <QStringList>

// The description of a file kind ("CSV-Dokument") in a catalogue language, read from the shared
// MIME database's own file for the kind (<data dir>/mime/text/csv.xml). QMimeType::comment()
// answers in the language of the process's locale, which is the system's, not the one the user
// chose in the application. A language the database lacks borrows its regional variant
// (Portuguese from the Brazilian one); empty when the kind has no file or no text in the language.
QString mimeComment(
    const QString &mimeName, const QString &catalogueLocale,
    const QStringList &dataDirs = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation));
