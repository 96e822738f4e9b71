/*
 * Derives hashed keys from an account and its two server addresses. cacheOwnerKey() joins the
 * identity and the normalised addresses, so equivalent spellings of an address lead to one key.
 * formerCacheOwnerKeys() produces a list in another layout, with the bare email and the addresses
 * in each spelling from spellingsOf(). The hashes depend on exact bytes, so changing a prefix, the
 * separator or the normalisation gives keys that no longer match earlier ones.
 */
#include "features/server_vault/data/cache_owner_key.h"

#include "core/crypto/crypto_primitives.h"
#include "features/server_vault/data/trailing_slashes.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <optional>

namespace {

// The order matters: the first name replaces the others in normalisedServerAddress(). The IPv6
// address has no brackets because QUrl::host() returns it without them.
const QStringList kLoopbackHosts{QStringLiteral("localhost"), QStringLiteral("127.0.0.1"), QStringLiteral("::1")};

int defaultPortOf(const QString &scheme)
{
    if (scheme == QLatin1String("https"))
        return 443;
    if (scheme == QLatin1String("http"))
        return 80;
    // QUrl::port() also gives -1 when no port is written, so for other schemes a missing port
    // compares equal and stays -1.
    return -1;
}

// The address as a URL with a scheme and a host, else nothing.
std::optional<QUrl> absoluteUrl(const QString &address)
{
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

QString spelledWith(const QString &scheme, const QString &host, int port, const QString &path)
{
    // A colon in the host marks an IPv6 address, which needs its brackets back to keep the port
    // apart: "::1" with port 8080 becomes "[::1]:8080".
    const QString shownHost = host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    const QString shownPort = port < 0 ? QString() : QLatin1Char(':') + QString::number(port);
    return scheme + QStringLiteral("://") + shownHost + shownPort + withoutTrailingSlashes(path);
}

QString hashOf(const QString &identity)
{
    return QString::fromLatin1(sha256(identity.toUtf8()).toHex());
}

// The spellings of `address` that normalise alike and that a user may have typed: as stored, and
// with scheme and host in lower or upper case, each loopback name, with and without the default
// port (a trailing slash was never part of a tag).
QStringList spellingsOf(const QString &address)
{
    QStringList spellings{withoutTrailingSlashes(address.trimmed())};
    const std::optional<QUrl> url = absoluteUrl(address);
    if (!url)
        return spellings;
    const QString scheme = url->scheme().toLower();
    const QString host = url->host().toLower();
    const int defaultPort = defaultPortOf(scheme);
    const int port = url->port() == defaultPort ? -1 : url->port();
    const QStringList hosts = kLoopbackHosts.contains(host) ? kLoopbackHosts : QStringList{host};
    QList<int> ports{port};
    if (port < 0 && defaultPort >= 0)
        ports.append(defaultPort);
    for (const QString &s : {scheme, scheme.toUpper()}) {
        for (const QString &h : hosts) {
            for (const QString &cased : {h, h.toUpper()}) {
                for (int p : ports)
                    spellings.append(spelledWith(s, cased, p, url->path()));
            }
        }
    }
    spellings.removeDuplicates();
    return spellings;
}

} // namespace

QString normalisedServerAddress(const QString &address)
{
    const std::optional<QUrl> url = absoluteUrl(address);
    if (!url)
        return withoutTrailingSlashes(address.trimmed());
    const QString scheme = url->scheme().toLower();
    QString host = url->host().toLower();
    if (kLoopbackHosts.contains(host))
        host = kLoopbackHosts.first();
    const int port = url->port() == defaultPortOf(scheme) ? -1 : url->port();
    return spelledWith(scheme, host, port, url->path());
}

// Yields an empty string whenever no text "sub" can be read, and cacheOwnerKey() then falls back
// to the email.
QString accountIdOfAccessToken(const QString &accessToken)
{
    const QStringList parts = accessToken.split(QLatin1Char('.'));
    if (parts.size() != 3)
        return {};
    // JWTs leave out the padding.
    QByteArray encoded = parts.at(1).toLatin1();
    // Base64 comes in groups of four, so 22 characters get two "=" to reach 24.
    while (encoded.size() % 4 != 0)
        encoded.append('=');
    // Without the abort option, foreign characters would be skipped and a different payload
    // decoded.
    const auto payload = QByteArray::fromBase64Encoding(encoded, QByteArray::Base64UrlEncoding
                                                                     | QByteArray::AbortOnBase64DecodingErrors);
    if (!payload)
        return {};
    const QJsonValue subject = QJsonDocument::fromJson(*payload).object().value(QLatin1String("sub"));
    return subject.isString() ? subject.toString() : QString();
}

QString cacheOwnerKey(const CacheOwnerAccount &account)
{
    // The prefixes keep an account id and an email with the same text from giving the same key.
    const QString who = account.accountId.isEmpty() ? QStringLiteral("email:") + account.email.trimmed().toLower()
                                                    : QStringLiteral("user:") + account.accountId;
    return hashOf(who + QLatin1Char('\n') + normalisedServerAddress(account.internalUrl) + QLatin1Char('\n')
                  + normalisedServerAddress(account.externalUrl));
}

QStringList formerCacheOwnerKeys(const CacheOwnerAccount &account)
{
    const QString email = account.email.trimmed().toLower();
    QStringList keys;
    // Each internal spelling is paired with each external one, so 4 and 8 spellings give 32 keys.
    for (const QString &internal : spellingsOf(account.internalUrl)) {
        for (const QString &external : spellingsOf(account.externalUrl))
            keys.append(hashOf(email + QLatin1Char('\n') + internal + QLatin1Char('\n') + external));
    }
    return keys;
}
