/*
 * Maps a vault URI to the site whose icon represents it, and that site to the address of its icon.
 */
#include "features/favicon/domain/favicon_url.h"

#include "core/services/uri_scheme_info.h"

#include <QUrl>

std::optional<QString> faviconSiteFor(const QString &uri)
{
    const QUrl url(uri, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        // Port and path are left out, and an international name takes its ASCII form, so pages of
        // one host share one icon.
        const QString host = url.host(QUrl::FullyEncoded).toLower();
        if (host.isEmpty())
            return std::nullopt;
        return host;
    }
    return schemeInfoFor(uri).faviconDomain;
}

QString faviconUrlFor(const QString &site, const QString &serviceUrl)
{
    QString base = serviceUrl;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + QStringLiteral("/ip3/") + site + QStringLiteral(".ico");
}
