/*
 * Turns a profile into its stored JSON text and back, and finds the glyph for a stored code point.
 * Reading goes member by member through small typed helpers, and a member of the wrong kind ends
 * in malformed(), whose FormatError names it.
 */
#include "features/profiles/domain/vault_profile.h"

#include "core/errors.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Lets Qt do the escaping: the text goes into a one-element array, and the brackets are cut off
// again. For a"b the array is ["a\"b"] and the result "a\"b", quotes included.
QString jsonString(const QString &text)
{
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

QString jsonBool(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

[[noreturn]] void malformed(const char *member)
{
    throw FormatError(QStringLiteral("vault profile: bad \"%1\"").arg(QLatin1String(member)));
}

QString requiredString(const QJsonObject &json, const char *member)
{
    const QJsonValue value = json.value(QLatin1String(member));
    if (!value.isString())
        malformed(member);
    return value.toString();
}

qint64 requiredInteger(const QJsonObject &json, const char *member)
{
    const QJsonValue value = json.value(QLatin1String(member));
    if (!value.isDouble())
        malformed(member);
    return qint64(value.toDouble()); // any number, truncated
}

bool optionalBool(const QJsonObject &json, const char *member, bool absent)
{
    const QJsonValue value = json.value(QLatin1String(member));
    if (value.isUndefined() || value.isNull())
        return absent;
    if (!value.isBool())
        malformed(member);
    return value.toBool();
}

} // namespace

QString VaultProfile::toJson() const
{
    QStringList folders;
    for (const QString &folder : folderIds)
        folders << jsonString(folder);
    // Built by hand because QJsonObject would sort the members by key. The multi-argument arg()
    // fills all places in one pass, so a name containing %3 stays as it is.
    return QStringLiteral("{\"id\":%1,\"name\":%2,\"iconCodePoint\":%3,\"colorValue\":%4,\"folderIds\":[%5],"
                          "\"includeNoFolder\":%6,\"includeOrgs\":%7}")
        .arg(jsonString(id), jsonString(name), QString::number(iconCodePoint), QString::number(colorValue),
             folders.join(QLatin1Char(',')), jsonBool(includeNoFolder), jsonBool(includeOrgs));
}

VaultProfile VaultProfile::fromJson(const QJsonObject &json)
{
    VaultProfile profile;
    profile.id = requiredString(json, "id");
    profile.name = requiredString(json, "name");
    profile.iconCodePoint = requiredInteger(json, "iconCodePoint");
    profile.colorValue = requiredInteger(json, "colorValue");
    const QJsonValue folders = json.value(QLatin1String("folderIds"));
    if (!folders.isUndefined() && !folders.isNull()) {
        if (!folders.isArray())
            malformed("folderIds");
        for (const QJsonValue &folder : folders.toArray()) {
            if (!folder.isString())
                malformed("folderIds");
            // Repeats are dropped and the first position is kept: a, b, a is read as a, b.
            if (!profile.folderIds.contains(folder.toString()))
                profile.folderIds << folder.toString();
        }
    }
    profile.includeNoFolder = optionalBool(json, "includeNoFolder", false);
    profile.includeOrgs = optionalBool(json, "includeOrgs", true);
    return profile;
}

ProfileIcon resolveProfileIcon(qint64 codePoint)
{
    for (const ProfileIcon &icon : kProfileIcons)
        if (icon.codePoint == codePoint)
            return icon;
    // The recursion ends because the fallback code point is itself in kProfileIcons; it must stay
    // there.
    return resolveProfileIcon(kFallbackProfileIcon);
}
