#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

// The kind of a device as the server records it, by its integer code.
enum class DeviceType {
    Android,
    IOS,
    ChromeBrowser,
    FirefoxBrowser,
    OperaBrowser,
    EdgeBrowser,
    WebVault,
    Ie,
    WindowsDesktop,
    MacOsDesktop,
    LinuxDesktop,
    ChromeExtension,
    FirefoxExtension,
    EdgeExtension,
    Unknown,
};

namespace DeviceTypes {
// The kind of a code; every code without a kind of its own (13 and 14 among them) is unknown.
DeviceType fromCode(int code);
int code(DeviceType type);
QString label(DeviceType type);
} // namespace DeviceTypes

// One device of the account, as listed by the server.
struct DeviceInfo
{
    QString id;
    QString name;
    DeviceType type = DeviceType::Unknown;
    QDateTime lastSeenAt;
    std::optional<QString> lastIpAddress;
    std::optional<QDateTime> wipeRequestedAt;
    std::optional<QDateTime> wipeAcknowledgedAt;
    bool isCurrent = false;

    bool isWipePending() const { return wipeRequestedAt && !wipeAcknowledgedAt; }
    bool operator==(const DeviceInfo &) const = default;

    // Keys camelCase first, then PascalCase; JSON null counts as absent. Throws JsonTypeError for
    // a value of the wrong kind or a missing "id", "name" or "deviceIdentifier".
    static DeviceInfo fromJson(const QJsonObject &json);
};

// This device's own status.
struct DeviceStatus
{
    bool wipeRequired = false;

    // Throws JsonTypeError when "wipeRequired" is there but is no flag.
    static DeviceStatus fromJson(const QJsonObject &json);
};
