/*
 * Converts the server's contact records into typed values and derives what the pages need from
 * them: the days left before automatic approval, the key size and the key fingerprint. Reading is
 * lenient for the access type, the status and the approval time, which fall back to a default or
 * to none. Names, waiting time and key are strict, and a wrong kind throws JsonTypeError.
 */
#include "features/emergency_access/domain/emergency_contact.h"

#include "core/crypto/crypto_primitives.h"
#include "core/network/http_response.h"
#include "core/network/json_read.h"

#include <QJsonValue>
#include <QStringList>

#include <cmath>

namespace {

QJsonValue lookUp(const QJsonObject &json, const QString &pascal)
{
    return JsonRead::pascalOrCamel(json, pascal);
}

// JSON numbers arrive as doubles, so 7.0 passes while 7.5 does not. The bound keeps the later cast
// to int in range.
bool isJsonInteger(const QJsonValue &value)
{
    if (!value.isDouble())
        return false;
    const double d = value.toDouble();
    return std::isfinite(d) && d == std::floor(d) && std::fabs(d) <= 2147483647.0;
}

// Accepts a number or its text, so 3 and " 3 " both give 3; anything else gives none.
std::optional<int> parseInt(const QJsonValue &value)
{
    if (isJsonInteger(value))
        return static_cast<int>(value.toDouble());
    if (value.isString()) {
        bool ok = false;
        const int parsed = value.toString().trimmed().toInt(&ok);
        if (ok)
            return parsed;
    }
    return std::nullopt;
}

// The result is in UTC whatever offset the text carried. Text that is no ISO date counts as absent
// and does not fail the record.
std::optional<QDateTime> parseDateOrNull(const QJsonValue &value)
{
    if (value.isUndefined())
        return std::nullopt;
    const QString text = value.isString() ? value.toString() : value.toVariant().toString();
    const QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed.toUTC();
}

// Only an undefined value counts as absent and gives an empty string; any other non-text throws.
QString optionalText(const QJsonObject &json, const QString &key)
{
    const QJsonValue value = lookUp(json, key);
    if (value.isUndefined())
        return {};
    if (!value.isString())
        throw JsonTypeError(key + QStringLiteral(" is not a text"));
    return value.toString();
}

} // namespace

QString emergencyAccessTypeWireText(EmergencyAccessType type)
{
    return type == EmergencyAccessType::Takeover ? QStringLiteral("Takeover") : QStringLiteral("View");
}

std::optional<int> EmergencyContact::daysUntilAutoApproval(const QDateTime &now) const
{
    if (status != EmergencyAccessStatus::RecoveryInitiated || !recoveryValidAt)
        return std::nullopt;
    const qint64 wholeHours = now.secsTo(*recoveryValidAt) / 3600; // truncates toward zero
    // With 49.5 hours left, 49 whole hours make 2.04 days, rounded up to 3. 23 hours past the time
    // gives 0, and 24 hours past gives -1.
    return static_cast<int>(std::ceil(static_cast<double>(wholeHours) / 24.0));
}

EmergencyContact EmergencyContact::fromJson(const QJsonObject &json)
{
    EmergencyContact contact;
    contact.id = JsonRead::idText(lookUp(json, QStringLiteral("Id")));
    contact.granteeName = optionalText(json, QStringLiteral("GranteeName"));
    contact.granteeEmail = optionalText(json, QStringLiteral("GranteeEmail"));
    // Only 1, as number or text, means Takeover; a missing or unknown value reads as View.
    contact.accessType = parseInt(lookUp(json, QStringLiteral("AccessType"))) == 1 ? EmergencyAccessType::Takeover
                                                                                   : EmergencyAccessType::View;

    const QJsonValue wait = lookUp(json, QStringLiteral("WaitTimeDays"));
    // A missing value leaves the struct's default of 7 days in place.
    if (!wait.isUndefined()) {
        if (!isJsonInteger(wait))
            throw JsonTypeError(QStringLiteral("WaitTimeDays is not an integer"));
        contact.waitTimeDays = static_cast<int>(wait.toDouble());
    }

    // Missing, unreadable and unknown codes all end as Invited, the status that offers the fewest
    // actions.
    switch (parseInt(lookUp(json, QStringLiteral("Status"))).value_or(0)) {
    case 1: contact.status = EmergencyAccessStatus::Accepted; break;
    case 2: contact.status = EmergencyAccessStatus::Confirmed; break;
    case 3: contact.status = EmergencyAccessStatus::RecoveryInitiated; break;
    case 4: contact.status = EmergencyAccessStatus::RecoveryApproved; break;
    default: contact.status = EmergencyAccessStatus::Invited; break;
    }

    const QJsonValue publicKey = lookUp(json, QStringLiteral("GranteePublicKey"));
    if (!publicKey.isUndefined()) {
        if (!publicKey.isString())
            throw JsonTypeError(QStringLiteral("GranteePublicKey is not a text"));
        contact.granteePublicKey = publicKey.toString();
    }
    // Only the kind is checked; the value itself is not kept.
    const QJsonValue envelope = lookUp(json, QStringLiteral("HasKeyEnvelope"));
    if (!envelope.isUndefined() && !envelope.isBool())
        throw JsonTypeError(QStringLiteral("HasKeyEnvelope is not a boolean"));

    contact.recoveryValidAt = parseDateOrNull(lookUp(json, QStringLiteral("RecoveryValidAt")));
    return contact;
}

// Turns the parser's CryptoError into an absent value, so callers need no handler of their own.
std::optional<int> granteeKeyBits(const QByteArray &spkiDer)
{
    try {
        return RsaKey::fromSpkiDer(spkiDer).modulusBits();
    } catch (const CryptoError &) {
        return std::nullopt;
    }
}

QString emergencyKeyFingerprint(const QByteArray &spkiDer)
{
    // 32 hash bytes give 64 hex digits, hence 16 groups of four.
    const QString hex = QString::fromLatin1(sha256(spkiDer).toHex().toUpper());
    QStringList groups;
    for (qsizetype i = 0; i < hex.size(); i += 4)
        groups << hex.mid(i, 4);
    return groups.join(QLatin1Char(' '));
}
