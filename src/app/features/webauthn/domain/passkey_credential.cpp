/*
 * Turns one JSON object into a PasskeyCredential and throws JsonTypeError rather than return a
 * half-filled one. The id and createdAt are required, while name, lastUsedAt and backupState have
 * a fallback when the server leaves them out.
 */
#include "features/webauthn/domain/passkey_credential.h"

#include "core/network/http_response.h"
#include "core/network/json_read.h"

namespace {

QDateTime passkeyDate(const QString &text, const char *key)
{
    QDateTime date = QDateTime::fromString(text, Qt::ISODateWithMs);
    // fromString reports bad text only through an invalid date, so the check turns that into an
    // error naming the key.
    if (!date.isValid())
        throw JsonTypeError(QStringLiteral("%1 is not an ISO-8601 date").arg(QLatin1String(key)));
    return date;
}

} // namespace

PasskeyCredential PasskeyCredential::fromJson(const QJsonObject &json)
{
    PasskeyCredential credential;
    const std::optional<QString> id = JsonRead::optText(json, "id");
    const std::optional<QString> created = JsonRead::optText(json, "createdAt");
    if (!id)
        throw JsonTypeError(QStringLiteral("id is missing"));
    if (!created)
        throw JsonTypeError(QStringLiteral("createdAt is missing"));
    credential.id = *id;
    credential.name = JsonRead::optText(json, "name").value_or(QStringLiteral("Passkey"));
    credential.createdAt = passkeyDate(*created, "createdAt");
    // An absent lastUsedAt leaves the field empty, but one that is present and unparsable still
    // fails the whole record.
    if (const std::optional<QString> used = JsonRead::optText(json, "lastUsedAt"))
        credential.lastUsedAt = passkeyDate(*used, "lastUsedAt");
    credential.backupState = JsonRead::flag(json, "backupState", false);
    // Read for their type only: a record that gets them wrong is not trusted at all.
    JsonRead::flag(json, "backupEligible", false);
    JsonRead::flag(json, "userVerified", false);
    return credential;
}
