/*
 * Describes one server connection: two configured URLs, the one in use, the timeouts and the
 * certificate settings. Readers get const access, and changes go through with methods that return
 * a new config, so a holder of the old one sees no change. Equality and qHash cover the same
 * fields, which lets a config serve as a hash key.
 */
#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// Where the server is and how to talk to it. An empty URL counts as not configured and is
// held as absent. activeUrl lives in memory only.
class ServerConfig
{
public:
    // Seconds, as are all timeouts here. ServerConfigNotifier also falls back to these defaults
    // when storage has no value.
    static constexpr int kDefaultConnectTimeoutSeconds = 3;
    static constexpr int kDefaultReceiveTimeoutSeconds = 10;

    ServerConfig() = default;
    ServerConfig(std::optional<QString> internalUrl, std::optional<QString> externalUrl,
                 int connectTimeoutSeconds = kDefaultConnectTimeoutSeconds,
                 int receiveTimeoutSeconds = kDefaultReceiveTimeoutSeconds, bool allowSelfSignedCerts = false,
                 std::optional<QString> pinnedCertSha256 = std::nullopt,
                 std::optional<QString> activeUrl = std::nullopt);

    const std::optional<QString> &internalUrl() const { return m_internalUrl; }
    const std::optional<QString> &externalUrl() const { return m_externalUrl; }
    int connectTimeoutSeconds() const { return m_connectTimeoutSeconds; }
    int receiveTimeoutSeconds() const { return m_receiveTimeoutSeconds; }
    bool allowSelfSignedCerts() const { return m_allowSelfSignedCerts; }
    const std::optional<QString> &pinnedCertSha256() const { return m_pinnedCertSha256; }
    const std::optional<QString> &activeUrl() const { return m_activeUrl; }

    // The result must be used: calling one of these on a config leaves that config as it was.
    ServerConfig withInternalUrl(std::optional<QString> url) const;
    ServerConfig withExternalUrl(std::optional<QString> url) const;
    ServerConfig withConnectTimeoutSeconds(int seconds) const;
    ServerConfig withReceiveTimeoutSeconds(int seconds) const;
    ServerConfig withAllowSelfSignedCerts(bool allow) const;
    ServerConfig withPinnedCertSha256(std::optional<QString> pin) const;
    ServerConfig withActiveUrl(std::optional<QString> url) const;

    // The base URL a client uses first: active, else internal, else external, else "".
    QString baseUrl() const;
    // The active URL does not count: a config with nothing else has a base URL but still answers
    // false.
    bool hasAnyUrl() const { return m_internalUrl || m_externalUrl; }

    // Compares the active URL too, so two configs with the same saved settings differ once one of
    // them has switched URL.
    bool operator==(const ServerConfig &other) const = default;
    QString toString() const;
    QJsonObject toJson() const;

private:
    std::optional<QString> m_internalUrl;
    std::optional<QString> m_externalUrl;
    int m_connectTimeoutSeconds = kDefaultConnectTimeoutSeconds;
    int m_receiveTimeoutSeconds = kDefaultReceiveTimeoutSeconds;
    bool m_allowSelfSignedCerts = false;
    std::optional<QString> m_pinnedCertSha256;
    std::optional<QString> m_activeUrl;
};

size_t qHash(const ServerConfig &config, size_t seed = 0);
