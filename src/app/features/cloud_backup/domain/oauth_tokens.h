#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// The sign-in of one OAuth provider. Stored as one JSON object {"access_token",
// "refresh_token", "expires_at"}, the expiry as local ISO-8601 text with fractional seconds.
struct OAuthTokens
{
    QString accessToken;
    QString refreshToken;
    QDateTime expiresAt; // local time

    // No safety margin: a token is used until the moment it expires.
    bool isExpired(const QDateTime &now) const { return now > expiresAt; }

    QString toJson() const;
    // Absent for text that is not that object (not JSON, a member missing or not a text, an
    // unreadable date).
    static std::optional<OAuthTokens> fromJson(const QString &text);
};
