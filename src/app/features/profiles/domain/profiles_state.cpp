/*
 * Finds the active profile in the state and converts the profile list to and from its stored JSON
 * text. The active id is no part of that text, so decodeProfiles() returns just the list and the
 * caller adds the choice.
 */
#include "features/profiles/domain/profiles_state.h"

#include "core/errors.h"

#include <QJsonArray>
#include <QJsonDocument>

std::optional<VaultProfile> ProfilesState::activeProfile() const
{
    if (!activeId)
        return std::nullopt;
    for (const VaultProfile &profile : profiles)
        if (profile.id == *activeId)
            return profile;
    return std::nullopt;
}

QString ProfilesState::encode() const
{
    QStringList elements;
    // The text is joined by hand because a QJsonObject would sort the members by key. No profiles
    // give {"profiles":[]}.
    for (const VaultProfile &profile : profiles)
        elements << profile.toJson();
    return QStringLiteral("{\"profiles\":[") + elements.join(QLatin1Char(',')) + QStringLiteral("]}");
}

QList<VaultProfile> ProfilesState::decodeProfiles(const QString &text)
{
    // Checked first, since an empty text would be a parse error below.
    if (text.isEmpty())
        return {};
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw FormatError(QStringLiteral("vault profiles: not a JSON object"));
    const QJsonValue list = document.object().value(QLatin1String("profiles"));
    if (list.isUndefined() || list.isNull())
        return {};
    if (!list.isArray())
        throw FormatError(QStringLiteral("vault profiles: \"profiles\" is not a list"));
    QList<VaultProfile> profiles;
    // One element that is not an object fails the whole list, so the caller does not get a
    // shortened one.
    for (const QJsonValue &element : list.toArray()) {
        if (!element.isObject())
            throw FormatError(QStringLiteral("vault profiles: an element is not an object"));
        profiles << VaultProfile::fromJson(element.toObject());
    }
    return profiles;
}
