/*
 * Builds the final address of a request and looks up its headers. Headers are a plain list rather
 * than a map, so each lookup scans it in order, ignores case and stops at the first match.
 */
#include "core/network/http_request.h"

QUrl HttpRequest::url() const
{
    QUrl url;
    const QUrl asGiven(path);
    if (asGiven.isValid() && !asGiven.scheme().isEmpty()) {
        url = asGiven;
    } else {
        // Slashes are evened out at the join: base "host/api//" and path "sync" give
        // "host/api/sync". A relative path without a base gives an empty URL.
        QString base = baseUrl.trimmed();
        while (base.endsWith(QLatin1Char('/')))
            base.chop(1);
        if (base.isEmpty())
            return {};
        const QString tail = path.isEmpty() || path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path;
        url = QUrl(base + tail);
    }
    if (!query.isEmpty()) {
        // A query already in the path stays in front, and equal keys are both kept. addQueryItem
        // expects percent-encoded text, hence FullyEncoded.
        QUrlQuery merged(url);
        for (const auto &item : query.queryItems(QUrl::FullyEncoded))
            merged.addQueryItem(item.first, item.second);
        url.setQuery(merged);
    }
    return url;
}

QByteArray HttpRequest::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

bool HttpRequest::hasHeader(const QByteArray &name) const
{
    // Unlike header(), this tells a header with an empty value from an absent one.
    for (const auto &pair : headers) {
        if (pair.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

void HttpRequest::setHeader(const QByteArray &name, const QByteArray &value)
{
    for (auto &pair : headers) {
        if (pair.first.compare(name, Qt::CaseInsensitive) == 0) {
            // Replaces the match that header() would return, keeping its place and the spelling of
            // its name.
            pair.second = value;
            return;
        }
    }
    headers.append({name, value});
}
