#pragma once

#include "platform/memory/secure_bytes.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <stdexcept>

// What passes between the application and a passkey authenticator.

// A credential the relying party names: one it already knows (excluded when creating) or one it
// accepts (allowed when signing).
struct PasskeyCredentialDescriptor
{
    QByteArray id;
    QStringList transports;
};

// What the authenticator needs to create a credential. The caller has built the client data
// and hands over only its SHA-256.
struct PasskeyCreationRequest
{
    QString rpId;
    QString rpName;
    QByteArray userId;
    QString userName;
    QString userDisplayName;
    QByteArray clientDataHash;
    QList<int> algorithms; // COSE algorithm numbers, the relying party's preference first
    QList<PasskeyCredentialDescriptor> excludeCredentials;
    bool residentKey = false; // a discoverable credential is required
    QString userVerification; // "required", "preferred" or "discouraged"
    int timeoutMs = 0;        // 0: the authenticator's own
    SecureBytes pin;          // the security key's PIN in UTF-8, once the user gave it; empty: none
};

struct PasskeyAttestation
{
    QByteArray credentialId;
    QByteArray attestationObject; // CBOR: {"fmt", "attStmt", "authData"}
    QStringList transports;
};

struct PasskeyAssertionRequest
{
    QString rpId;
    QByteArray clientDataHash;
    QList<PasskeyCredentialDescriptor> allowCredentials; // empty: any discoverable credential
    QString userVerification;
    int timeoutMs = 0;
    SecureBytes pin; // as in PasskeyCreationRequest
};

struct PasskeyAssertion
{
    QByteArray credentialId;
    QByteArray authenticatorData;
    QByteArray signature;
    QByteArray userHandle; // empty when the authenticator gives none
};

// How a ceremony failed, in the kinds the callers tell apart.
class PasskeyAuthenticatorError : public std::runtime_error
{
public:
    enum class Kind {
        Cancelled,          // the user declined or let the prompt time out
        NoCredentials,      // no credential of this relying party on the authenticator
        DeviceNotSupported, // no usable device, or it cannot do what was asked
        Unsupported,        // passkeys are not available at all
        PinRequired,        // the key has a PIN and none was given
        PinInvalid,         // the PIN given was wrong
        PinBlocked,         // too many wrong PINs: the key refuses every PIN until it is reset
        Other,
    };

    // retriesLeft: the PIN tries the key reports left, for PinRequired and PinInvalid; -1 when
    // it did not say.
    PasskeyAuthenticatorError(Kind kind, const QString &detail, int retriesLeft = -1)
        : std::runtime_error(detail.toStdString()), m_kind(kind), m_detail(detail), m_retriesLeft(retriesLeft)
    {
    }
    Kind kind() const { return m_kind; }
    const QString &detail() const { return m_detail; }
    int retriesLeft() const { return m_retriesLeft; }

private:
    Kind m_kind;
    QString m_detail;
    int m_retriesLeft;
};
