/*
 * Turns a sign-in into the JSON text that is stored and back again. Reading is strict: a sign-in
 * comes back whole or not at all.
 */
#include "features/cloud_backup/domain/oauth_tokens.h"

#include <QJsonDocument>
#include <QJsonObject>

QString OAuthTokens::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("access_token"), accessToken);
    object.insert(QStringLiteral("refresh_token"), refreshToken);
    // Written without a zone offset, for example "2025-03-01T09:05:07.250"; fromJson reads such
    // text as local time.
    object.insert(QStringLiteral("expires_at"),
                  expiresAt.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")));
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

std::optional<OAuthTokens> OAuthTokens::fromJson(const QString &text)
{
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    // Empty or malformed text gives a null document, which ends here as well.
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue access = object.value(QStringLiteral("access_token"));
    const QJsonValue refresh = object.value(QStringLiteral("refresh_token"));
    const QJsonValue expires = object.value(QStringLiteral("expires_at"));
    if (!access.isString() || !refresh.isString() || !expires.isString())
        return std::nullopt;
    QDateTime expiresAt = QDateTime::fromString(expires.toString(), Qt::ISODateWithMs);
    if (!expiresAt.isValid())
        return std::nullopt;
    // Text that carries an offset or "Z" is accepted too and converted here, which keeps expiresAt
    // in local time.
    return OAuthTokens{access.toString(), refresh.toString(), expiresAt.toLocalTime()};
}
