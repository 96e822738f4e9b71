/*
 * Maps each detected CSV format to the fixed product name shown for it.
 */
#include "features/import/presentation/csv_format_label.h"

QString csvFormatLabel(DetectedCsvFormat format)
{
    switch (format) {
    case DetectedCsvFormat::Bitwarden: return QStringLiteral("Bitwarden / Olvarin");
    case DetectedCsvFormat::Chrome: return QStringLiteral("Chrome / Edge / Brave");
    case DetectedCsvFormat::Firefox: return QStringLiteral("Firefox");
    case DetectedCsvFormat::Safari: return QStringLiteral("Safari / iCloud Keychain");
    case DetectedCsvFormat::LastPass: return QStringLiteral("LastPass");
    }
    // Reached only by a value outside the listed formats, which gets an empty label.
    return QString();
}
