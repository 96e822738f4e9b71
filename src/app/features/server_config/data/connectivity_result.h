#pragma once

#include <QString>

#include <optional>

// The outcome of probing the internal and the external server URL.
struct ConnectivityResult
{
    std::optional<int> internalLatencyMs;
    std::optional<int> externalLatencyMs;
    bool internalReachable = false;
    bool externalReachable = false;

    bool operator==(const ConnectivityResult &) const = default;
    QString toString() const;
};

// The URL to use first after a test: the faster reachable one, the internal one on a tie.
// internalUrl and externalUrl are the trimmed texts that were tested.
std::optional<QString> chooseActiveUrl(const ConnectivityResult &result, const QString &internalUrl,
                                       const QString &externalUrl);
