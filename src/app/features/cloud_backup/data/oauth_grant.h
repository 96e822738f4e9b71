#pragma once

#include <QString>

#include <optional>

// What a token endpoint granted. Members the answer lacked are empty / absent.
struct OAuthGrant
{
    QString accessToken;
    QString refreshToken;
    std::optional<qint64> expiresInSeconds;
};
