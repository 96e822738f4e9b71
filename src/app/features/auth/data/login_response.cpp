/*
 * Converts the token answer from and to JSON. Reading goes field by field and throws at the first
 * one that does not fit, so a caller gets a complete LoginResponse or none; only the vault key may
 * be absent. Writing uses the same names, so its output reads back as an equal value.
 */
#include "features/auth/data/login_response.h"

#include "core/network/http_response.h"

#include <QJsonValue>

namespace {

// Checks presence and type only; an empty text passes.
QString requiredText(const QJsonObject &json, const QString &key)
{
    const QJsonValue value = json.value(key);
    if (!value.isString())
        throw JsonTypeError(QStringLiteral("\"%1\" is missing or not a text").arg(key));
    return value.toString();
}

} // namespace

LoginResponse LoginResponse::fromJson(const QJsonObject &json)
{
    LoginResponse response;
    response.accessToken = requiredText(json, QStringLiteral("access_token"));
    response.refreshToken = requiredText(json, QStringLiteral("refresh_token"));
    response.tokenType = requiredText(json, QStringLiteral("token_type"));
    const QJsonValue expires = json.value(QStringLiteral("expires_in"));
    if (!expires.isDouble())
        throw JsonTypeError(QStringLiteral("\"expires_in\" is missing or not a number"));
    // The conversion drops a fraction: 3599.9 gives 3599.
    response.expiresIn = int(expires.toDouble());
    const QJsonValue key = json.value(QStringLiteral("Key"));
    if (key.isString())
        response.vaultKey = key.toString();
    else if (!key.isUndefined() && !key.isNull())
        throw JsonTypeError(QStringLiteral("\"Key\" is not a text"));
    return response;
}

QJsonObject LoginResponse::toJson() const
{
    QJsonObject json{{QStringLiteral("access_token"), accessToken},
                     {QStringLiteral("refresh_token"), refreshToken},
                     {QStringLiteral("token_type"), tokenType},
                     {QStringLiteral("expires_in"), expiresIn}};
    // An absent key is written as null, which fromJson reads as absent again.
    json.insert(QStringLiteral("Key"), vaultKey ? QJsonValue(*vaultKey) : QJsonValue(QJsonValue::Null));
    return json;
}
