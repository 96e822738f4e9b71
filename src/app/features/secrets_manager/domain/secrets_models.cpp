/*
 * Turns the JSON answers of the secrets manager into typed values. The readers all look fields up
 * through secretsField, so key spelling and null are settled in one place, and
 * MachineAccount::fromJson is built on them. A text or flag of the wrong kind throws, while an
 * unusable date just goes missing.
 */
#include "features/secrets_manager/domain/secrets_models.h"

#include "core/network/http_response.h"
#include "core/network/json_read.h"

#include <QJsonArray>

#include <cmath>

QJsonValue secretsField(const QJsonObject &json, const char *pascalKey)
{
    return JsonRead::pascalOrCamel(json, QString::fromLatin1(pascalKey));
}

std::optional<QString> secretsText(const QJsonObject &json, const char *pascalKey)
{
    const QJsonValue value = secretsField(json, pascalKey);
    if (value.isUndefined())
        return std::nullopt;
    if (!value.isString())
        throw JsonTypeError(QString::fromLatin1(pascalKey) + QStringLiteral(" is not a text"));
    return value.toString();
}

QString secretsId(const QJsonObject &json)
{
    return JsonRead::idText(secretsField(json, "Id"));
}

std::optional<QDateTime> secretsDate(const QJsonObject &json, const char *pascalKey)
{
    const QJsonValue value = secretsField(json, pascalKey);
    if (value.isUndefined())
        return std::nullopt;
    // Going through a variant, a value that is not a text does not throw as in secretsText; it
    // fails to parse and counts as absent.
    const QDateTime parsed = QDateTime::fromString(value.toVariant().toString(), Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    // "2025-03-01T10:00:00+02:00" becomes 08:00 UTC; a text without an offset is taken as local
    // time first.
    return parsed.toUTC();
}

MachineAccount MachineAccount::fromJson(const QJsonObject &json)
{
    MachineAccount account;
    account.id = secretsId(json);
    account.name = secretsText(json, "Name").value_or(QString());
    account.tokenPrefix = secretsText(json, "TokenPrefix").value_or(QString());
    // An absent list leaves projectIds empty, which stands for every secret.
    const QJsonValue projects = secretsField(json, "ProjectIds");
    if (projects.isArray())
        for (const QJsonValue &id : projects.toArray())
            account.projectIds << JsonRead::idText(id);
    const QJsonValue disabled = secretsField(json, "Disabled");
    // Absent passes and later reads as false, so the account counts as enabled.
    if (!disabled.isUndefined() && !disabled.isBool())
        throw JsonTypeError(QStringLiteral("Disabled is not a boolean"));
    account.disabled = disabled.toBool(false);
    account.expiresAt = secretsDate(json, "ExpiresAt");
    account.lastAccessedAt = secretsDate(json, "LastAccessedAt");
    return account;
}
