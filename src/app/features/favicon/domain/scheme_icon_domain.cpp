/*
 * Looks a scheme up in a small fixed table, built on the first call and kept.
 */
#include "features/favicon/domain/scheme_icon_domain.h"

#include <QHash>

std::optional<QString> schemeIconDomain(const QString &scheme)
{
    static const QHash<QString, QString> domains = {
        {QStringLiteral("anydesk"), QStringLiteral("anydesk.com")},
        {QStringLiteral("supremo"), QStringLiteral("nanosystems.it")},
        {QStringLiteral("teamviewer"), QStringLiteral("teamviewer.com")},
        {QStringLiteral("ssms"), QStringLiteral("microsoft.com")},
        {QStringLiteral("rdp"), QStringLiteral("microsoft.com")},
    };
    // The match is exact and case-sensitive: "rdp" is found, "RDP" is not, so callers lower the
    // case first.
    const auto it = domains.constFind(scheme);
    if (it == domains.constEnd())
        return std::nullopt;
    return *it;
}
