/*
 * Turns the server's device records into typed values and maps device codes to kinds and labels.
 * One table serves the mapping in both directions, with the Unknown row as the fallback. The small
 * readers separate an absent field, which may get a default, from one of the wrong type, which
 * throws JsonTypeError. Both fromJson functions are built from these readers, so a bad field fails
 * the whole record and no half-filled one is returned.
 */
#include "features/devices/data/device_info.h"

#include "core/network/http_response.h"
#include "core/network/json_read.h"

#include <array>
#include <cmath>

namespace {

// One row of the table: the kind, the server's code for it and the label shown to the user.
struct DeviceKind
{
    DeviceType type;
    int code;
    const char *label;
};

// The edge extension's code is 15: 13 and 14 are not used.
constexpr std::array<DeviceKind, 15> kDeviceKinds{{
    {DeviceType::Android, 0, "Android"},
    {DeviceType::IOS, 1, "iOS"},
    {DeviceType::ChromeBrowser, 2, "Chrome browser"},
    {DeviceType::FirefoxBrowser, 3, "Firefox browser"},
    {DeviceType::OperaBrowser, 4, "Opera browser"},
    {DeviceType::EdgeBrowser, 5, "Edge browser"},
    {DeviceType::WebVault, 6, "Web vault"},
    {DeviceType::Ie, 7, "Internet Explorer"},
    {DeviceType::WindowsDesktop, 8, "Windows desktop"},
    {DeviceType::MacOsDesktop, 9, "macOS desktop"},
    {DeviceType::LinuxDesktop, 10, "Linux desktop"},
    {DeviceType::ChromeExtension, 11, "Chrome extension"},
    {DeviceType::FirefoxExtension, 12, "Firefox extension"},
    {DeviceType::EdgeExtension, 15, "Edge extension"},
    {DeviceType::Unknown, -1, "Unknown"},
}};

// The last row is the fallback, so Unknown must stay last. The array's size must match its rows
// too: a spare slot would be zero-filled and become the last one, with a null label.
const DeviceKind &kindOf(DeviceType type)
{
    for (const DeviceKind &kind : kDeviceKinds) {
        if (kind.type == type)
            return kind;
    }
    return kDeviceKinds.back();
}

// An undefined result is the readers' sign for an absent field.
QJsonValue lookUp(const QJsonObject &json, const char *camelKey)
{
    return JsonRead::camelOrPascal(json, QLatin1String(camelKey));
}

// Being noreturn, it lets callers go on as if the check had passed. The message reads like "type
// is not an integer".
[[noreturn]] void wrongType(const char *key, const char *expected)
{
    throw JsonTypeError(QStringLiteral("%1 is not %2").arg(QLatin1String(key), QLatin1String(expected)));
}

// A missing key gives an undefined value, which is no string, so it fails like a wrong type. An
// empty text passes.
QString requiredText(const QJsonObject &json, const char *key)
{
    const QJsonValue value = lookUp(json, key);
    if (!value.isString())
        wrongType(key, "a text");
    return value.toString();
}

std::optional<QString> optionalText(const QJsonObject &json, const char *key)
{
    const QJsonValue value = lookUp(json, key);
    if (value.isUndefined())
        return std::nullopt;
    if (!value.isString())
        wrongType(key, "a text");
    return value.toString();
}

// Text that does not parse counts as absent; a value that is no text is a type failure.
std::optional<QDateTime> optionalDate(const QJsonObject &json, const char *key)
{
    const std::optional<QString> text = optionalText(json, key);
    if (!text)
        return std::nullopt;
    // The form with fractional seconds is tried first, then the plain ISO form.
    QDateTime parsed = QDateTime::fromString(*text, Qt::ISODateWithMs);
    if (!parsed.isValid())
        parsed = QDateTime::fromString(*text, Qt::ISODate);
    if (!parsed.isValid())
        return std::nullopt;
    // Stored in UTC whatever the offset: 10:00 at +02:00 becomes 08:00.
    return parsed.toUTC();
}

int typeCode(const QJsonObject &json)
{
    const QJsonValue value = lookUp(json, "type");
    // -1 is the Unknown row's code, so a record without a type is still accepted.
    if (value.isUndefined())
        return -1;
    const double number = value.toDouble();
    if (!value.isDouble() || !std::isfinite(number) || number != std::floor(number) || std::fabs(number) > 1e9)
        wrongType("type", "an integer");
    return int(number);
}

} // namespace

namespace DeviceTypes {

DeviceType fromCode(int code)
{
    for (const DeviceKind &kind : kDeviceKinds) {
        if (kind.code == code)
            return kind.type;
    }
    return DeviceType::Unknown;
}

// Not a full inverse of fromCode: code 14 becomes Unknown, and Unknown gives back -1.
int code(DeviceType type)
{
    return kindOf(type).code;
}

QString label(DeviceType type)
{
    return QString::fromLatin1(kindOf(type).label);
}

} // namespace DeviceTypes

DeviceInfo DeviceInfo::fromJson(const QJsonObject &json)
{
    DeviceInfo device;
    device.id = requiredText(json, "id");
    device.name = requiredText(json, "name");
    requiredText(json, "deviceIdentifier"); // must be there; not kept
    optionalDate(json, "createdAt");        // read for its type only
    device.type = DeviceTypes::fromCode(typeCode(json));
    // An absent or unreadable time becomes the epoch, so lastSeenAt is valid and such a device
    // counts as seen longest ago.
    device.lastSeenAt = optionalDate(json, "lastSeenAt").value_or(QDateTime::fromSecsSinceEpoch(0, Qt::UTC));
    device.lastIpAddress = optionalText(json, "lastIpAddress");
    device.wipeRequestedAt = optionalDate(json, "wipeRequestedAt");
    device.wipeAcknowledgedAt = optionalDate(json, "wipeAcknowledgedAt");
    const QJsonValue current = lookUp(json, "isCurrent");
    // Without this test toBool would quietly turn a text such as "true" into false.
    if (!current.isUndefined() && !current.isBool())
        wrongType("isCurrent", "a flag");
    device.isCurrent = current.toBool(false);
    return device;
}

DeviceStatus DeviceStatus::fromJson(const QJsonObject &json)
{
    const QJsonValue required = lookUp(json, "wipeRequired");
    // A malformed flag throws, so it is taken neither for a wipe order nor for the absence of one.
    // An absent flag means no wipe.
    if (!required.isUndefined() && !required.isBool())
        wrongType("wipeRequired", "a flag");
    optionalDate(json, "wipeRequestedAt"); // read for its type only
    return DeviceStatus{required.toBool(false)};
}
