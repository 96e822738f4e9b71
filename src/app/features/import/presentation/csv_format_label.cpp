#include "features/import/presentation/csv_format_label.h"

QString csvFormatLabel(DetectedCsvFormat format)
{
    switch (format) {
    case DetectedCsvFormat::bitwarden: return QStringLiteral("Bitwarden / Olvarin");
    case DetectedCsvFormat::chrome: return QStringLiteral("Chrome / Edge / Brave");
    case DetectedCsvFormat::firefox: return QStringLiteral("Firefox");
    case DetectedCsvFormat::safari: return QStringLiteral("Safari / iCloud Keychain");
    case DetectedCsvFormat::lastPass: return QStringLiteral("LastPass");
    }
    return QString();
}
