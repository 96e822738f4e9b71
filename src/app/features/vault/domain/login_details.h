#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

struct LoginDetails
{
    std::optional<QString> username;
    std::optional<QString> password;
    std::optional<QString> totp; // the TOTP secret or otpauth URI
    QStringList uris;            // plain URIs in order
    std::optional<QDateTime> passwordExpiresAt;

    bool operator==(const LoginDetails &) const = default;
};
