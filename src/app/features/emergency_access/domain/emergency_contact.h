#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

enum class EmergencyAccessType { View, Takeover };

enum class EmergencyAccessStatus { Invited, Accepted, Confirmed, RecoveryInitiated, RecoveryApproved };

// The text the server expects when inviting: "View" or "Takeover".
QString emergencyAccessTypeWireText(EmergencyAccessType type);

// One trusted contact of the grantor, as the server reports it.
struct EmergencyContact
{
    QString id;
    QString granteeName;
    QString granteeEmail;
    EmergencyAccessType accessType = EmergencyAccessType::View;
    int waitTimeDays = 7;
    EmergencyAccessStatus status = EmergencyAccessStatus::Invited;
    std::optional<QString> granteePublicKey;  // base64 of a DER SubjectPublicKeyInfo
    std::optional<QDateTime> recoveryValidAt; // UTC

    bool hasGranteePublicKey() const { return granteePublicKey && !granteePublicKey->isEmpty(); }

    // Whole days until the server approves a recovery by itself, or absent when no recovery waits.
    // Counted from whole hours (truncated toward zero), rounded up to days; negative once a full
    // day has passed since the approval time.
    std::optional<int> daysUntilAutoApproval(const QDateTime &now) const;

    // Reads a record; PascalCase keys first, then camelCase. Throws JsonTypeError for a value of
    // the wrong JSON kind.
    static EmergencyContact fromJson(const QJsonObject &json);
};

struct EmergencyInvitationResult
{
    QString token;
};

// The shortest contact key the vault key is wrapped for: a shorter RSA modulus can be factored
// by someone who then opens the wrapped key.
inline constexpr int kMinimumGranteeKeyBits = 2048;

// The modulus size of the contact's RSA key (DER SubjectPublicKeyInfo); none when it is no RSA
// public key.
std::optional<int> granteeKeyBits(const QByteArray &spkiDer);

// SHA-256 of the contact's SubjectPublicKeyInfo as upper-case hex in groups of four, the form
// both people read aloud to compare before the vault key is wrapped for it.
QString emergencyKeyFingerprint(const QByteArray &spkiDer);
