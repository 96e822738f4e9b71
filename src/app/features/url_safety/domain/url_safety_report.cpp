/*
 * Finds a URI's verdict in the report and turns the server's threat words into types. Both compare
 * the exact text, case included, so "malware" in small letters is Unknown.
 */
#include "features/url_safety/domain/url_safety_report.h"

std::optional<UrlCheckEntry> UrlSafetyReport::entryFor(const QString &url) const
{
    if (!checked)
        return std::nullopt;
    for (const UrlSafetyVaultItem &item : items) {
        // When several items carry the URI, the first item's entry answers for them all.
        for (const UrlCheckEntry &entry : item.entries) {
            if (entry.url == url)
                return entry;
        }
    }
    return std::nullopt;
}

UrlThreatType urlThreatTypeFromWire(const QString &word)
{
    if (word == QLatin1String("MALWARE"))
        return UrlThreatType::Malware;
    if (word == QLatin1String("SOCIAL_ENGINEERING"))
        return UrlThreatType::Phishing;
    if (word == QLatin1String("UNWANTED_SOFTWARE"))
        return UrlThreatType::UnwantedSoftware;
    if (word == QLatin1String("HARMFUL_APPLICATION"))
        return UrlThreatType::HarmfulApplication;
    return UrlThreatType::Unknown;
}
