#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

// One passkey of the account, as the server lists it.
struct PasskeyCredential
{
    QString id;
    QString name;
    QDateTime createdAt;
    std::optional<QDateTime> lastUsedAt;
    bool backupState = false; // synced across the user's devices

    // Throws JsonTypeError for a missing id or creation date, or a key of the wrong type.
    static PasskeyCredential fromJson(const QJsonObject &json);

    bool operator==(const PasskeyCredential &) const = default;
};
