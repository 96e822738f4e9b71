/*
 * Holds the server settings as a value: the with methods copy the whole config, set one field in
 * the copy and return it. The constructor and the two setters for configured URLs share
 * configuredUrl, so an empty one is never held as present. baseUrl picks among the URLs, while the
 * text, JSON and hash forms go through every field, so a new field has to be added to each of
 * them.
 */
#include "core/config/server_config.h"

#include <QHashFunctions>
#include <QJsonValue>

namespace {

// Turns an empty URL into an absent one, so later checks need only ask whether there is a value.
// Text made of spaces is not empty and stays.
std::optional<QString> configuredUrl(std::optional<QString> url)
{
    if (url && url->isEmpty())
        return std::nullopt;
    return url;
}

QString text(const std::optional<QString> &value)
{
    return value ? *value : QStringLiteral("null");
}

QJsonValue json(const std::optional<QString> &value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

} // namespace

// Timeouts, pin and active URL are stored as given, with no range or format check here.
ServerConfig::ServerConfig(std::optional<QString> internalUrl, std::optional<QString> externalUrl,
                           int connectTimeoutSeconds, int receiveTimeoutSeconds, bool allowSelfSignedCerts,
                           std::optional<QString> pinnedCertSha256, std::optional<QString> activeUrl)
    : m_internalUrl(configuredUrl(std::move(internalUrl))), m_externalUrl(configuredUrl(std::move(externalUrl))),
      m_connectTimeoutSeconds(connectTimeoutSeconds), m_receiveTimeoutSeconds(receiveTimeoutSeconds),
      m_allowSelfSignedCerts(allowSelfSignedCerts), m_pinnedCertSha256(std::move(pinnedCertSha256)),
      m_activeUrl(std::move(activeUrl))
{
}

// The copy keeps the active URL, so baseUrl goes on returning that one after a configured URL
// changes.
ServerConfig ServerConfig::withInternalUrl(std::optional<QString> url) const
{
    ServerConfig copy = *this;
    copy.m_internalUrl = configuredUrl(std::move(url));
    return copy;
}

ServerConfig ServerConfig::withExternalUrl(std::optional<QString> url) const
{
    ServerConfig copy = *this;
    copy.m_externalUrl = configuredUrl(std::move(url));
    return copy;
}

ServerConfig ServerConfig::withConnectTimeoutSeconds(int seconds) const
{
    ServerConfig copy = *this;
    copy.m_connectTimeoutSeconds = seconds;
    return copy;
}

ServerConfig ServerConfig::withReceiveTimeoutSeconds(int seconds) const
{
    ServerConfig copy = *this;
    copy.m_receiveTimeoutSeconds = seconds;
    return copy;
}

ServerConfig ServerConfig::withAllowSelfSignedCerts(bool allow) const
{
    ServerConfig copy = *this;
    copy.m_allowSelfSignedCerts = allow;
    return copy;
}

ServerConfig ServerConfig::withPinnedCertSha256(std::optional<QString> pin) const
{
    ServerConfig copy = *this;
    copy.m_pinnedCertSha256 = std::move(pin);
    return copy;
}

// Passing nullopt drops the choice and hands baseUrl back to the configured URLs.
ServerConfig ServerConfig::withActiveUrl(std::optional<QString> url) const
{
    ServerConfig copy = *this;
    copy.m_activeUrl = std::move(url);
    return copy;
}

QString ServerConfig::baseUrl() const
{
    // With only an external URL set, the first two checks fall through and the third returns it.
    if (m_activeUrl)
        return *m_activeUrl;
    if (m_internalUrl)
        return *m_internalUrl;
    if (m_externalUrl)
        return *m_externalUrl;
    return {};
}

// The active URL and the pin are printed in full, and an absent value appears as null.
QString ServerConfig::toString() const
{
    return QStringLiteral("ServerConfig(internalUrl: %1, externalUrl: %2, connectTimeoutSeconds: %3, "
                          "receiveTimeoutSeconds: %4, allowSelfSignedCerts: %5, pinnedCertSha256: %6, "
                          "activeUrl: %7)")
        .arg(text(m_internalUrl), text(m_externalUrl))
        .arg(m_connectTimeoutSeconds)
        .arg(m_receiveTimeoutSeconds)
        .arg(m_allowSelfSignedCerts ? QStringLiteral("true") : QStringLiteral("false"), text(m_pinnedCertSha256),
             text(m_activeUrl));
}

// Absent values are written as JSON null, so the object has the same seven keys whatever is
// configured.
QJsonObject ServerConfig::toJson() const
{
    return {
        {QStringLiteral("internalUrl"), json(m_internalUrl)},
        {QStringLiteral("externalUrl"), json(m_externalUrl)},
        {QStringLiteral("connectTimeoutSeconds"), m_connectTimeoutSeconds},
        {QStringLiteral("receiveTimeoutSeconds"), m_receiveTimeoutSeconds},
        {QStringLiteral("allowSelfSignedCerts"), m_allowSelfSignedCerts},
        {QStringLiteral("pinnedCertSha256"), json(m_pinnedCertSha256)},
        {QStringLiteral("activeUrl"), json(m_activeUrl)},
    };
}

// Has to stay in step with operator==: equal configs must give equal hashes, so nothing may go in
// here that equality ignores.
size_t qHash(const ServerConfig &config, size_t seed)
{
    QtPrivate::QHashCombine combine;
    // An absent value counts as 0 and a present one is hashed with seed 1. Since the fields are
    // combined in order, swapping the internal and external URL normally changes the hash.
    auto optional = [](const std::optional<QString> &value) { return value ? qHash(*value, 1) : size_t(0); };
    seed = combine(seed, QStringLiteral("ServerConfig"));
    seed = combine(seed, optional(config.internalUrl()));
    seed = combine(seed, optional(config.externalUrl()));
    seed = combine(seed, config.connectTimeoutSeconds());
    seed = combine(seed, config.receiveTimeoutSeconds());
    seed = combine(seed, config.allowSelfSignedCerts());
    seed = combine(seed, optional(config.pinnedCertSha256()));
    seed = combine(seed, optional(config.activeUrl()));
    return seed;
}
