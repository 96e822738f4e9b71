#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// The server's answer to a granted token request.
struct LoginResponse
{
    QString accessToken;             // "access_token"
    QString refreshToken;            // "refresh_token"
    QString tokenType;               // "token_type"
    int expiresIn = 0;               // "expires_in"
    std::optional<QString> vaultKey; // "Key": the protected user key, a cipher string

    bool operator==(const LoginResponse &) const = default;

    // JsonTypeError when a required field is missing or mistyped; JSON null counts as absent.
    static LoginResponse fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
};
