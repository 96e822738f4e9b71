#pragma once

#include <QString>

#include <optional>

// The public icon service: it answers "/ip3/<host>.ico" with that host's site icon. A setting
// may name another (tests use a local one).
inline constexpr char kDefaultFaviconServiceUrl[] = "https://icons.duckduckgo.com";

// The site whose icon stands for a URI: the lower-case host of a web URI, the web domain that
// stands for the scheme of any other URI; none for a text that is no URI, a web URI without a
// host, and a scheme without such a domain. The text is parsed as it is, untrimmed.
std::optional<QString> faviconSiteFor(const QString &uri);

// The icon service's URL for a site: "<service>/ip3/<site>.ico".
QString faviconUrlFor(const QString &site, const QString &serviceUrl = QString::fromLatin1(kDefaultFaviconServiceUrl));
