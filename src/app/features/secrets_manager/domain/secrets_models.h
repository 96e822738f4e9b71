#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// A developer secret; key, value and note are decrypted.
struct Secret
{
    QString id;
    std::optional<QString> projectId;
    QString key;
    QString value;
    std::optional<QString> note;
};

struct SecretsProject
{
    QString id;
    QString name; // decrypted
    QDateTime updatedAt;
};

// An identity through which a headless system reads the user's secrets with a token.
struct MachineAccount
{
    QString id;
    QString name;
    QString tokenPrefix;
    QStringList projectIds; // empty: every secret of the user
    bool disabled = false;
    std::optional<QDateTime> expiresAt;
    std::optional<QDateTime> lastAccessedAt;

    // Reads an account; PascalCase keys first. Throws JsonTypeError for a value of the wrong kind.
    static MachineAccount fromJson(const QJsonObject &json);
};

// The complete token exists only in the answer to the creation; it is never stored.
struct MachineAccountWithToken
{
    QString token;
};

// Shared by the secrets manager's readers: the value under the PascalCase key, else under the
// camelCase key; JSON null counts as absent.
QJsonValue secretsField(const QJsonObject &json, const char *pascalKey);
// A text or null; anything else throws JsonTypeError.
std::optional<QString> secretsText(const QJsonObject &json, const char *pascalKey);
// The text form of an id, whether number or text.
QString secretsId(const QJsonObject &json);
// ISO 8601 converted to UTC; absent when missing or unparsable.
std::optional<QDateTime> secretsDate(const QJsonObject &json, const char *pascalKey);
