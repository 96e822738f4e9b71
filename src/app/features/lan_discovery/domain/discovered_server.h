#pragma once

#include <QHashFunctions>
#include <QString>

#include <optional>

// A server announced on the LAN. Two announcements with the same host and port are the same
// server, whatever their names or TXT values.
struct DiscoveredServer
{
    QString name;
    QString host; // as the browser reported it, possibly with a trailing "."
    int port = 0;
    bool https = false;
    std::optional<QString> mode;
    std::optional<QString> version;

    QString id() const { return host + QLatin1Char(':') + QString::number(port); }
    QString url() const;

    bool operator==(const DiscoveredServer &other) const { return id() == other.id(); }
};

inline size_t qHash(const DiscoveredServer &server, size_t seed = 0)
{
    return qHash(server.id(), seed);
}
