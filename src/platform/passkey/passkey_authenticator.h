#pragma once

#include "platform/state/provider.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>
#include <stdexcept>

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
        Other,
    };

    PasskeyAuthenticatorError(Kind kind, const QString &detail)
        : std::runtime_error(detail.toStdString()), m_kind(kind), m_detail(detail) {}
    Kind kind() const { return m_kind; }
    const QString &detail() const { return m_detail; }

private:
    Kind m_kind;
    QString m_detail;
};

// The platform's passkey authenticator: creates credentials and signs challenges. Failures are
// PasskeyAuthenticatorError.
class PasskeyAuthenticator : public std::enable_shared_from_this<PasskeyAuthenticator>
{
public:
    virtual ~PasskeyAuthenticator() = default;
    // Whether this layer can run ceremonies at all (a device is looked for only when one runs).
    virtual bool isAvailable() const = 0;
    virtual QCoro::Task<PasskeyAttestation> makeCredential(PasskeyCreationRequest request) = 0;
    virtual QCoro::Task<PasskeyAssertion> getAssertion(PasskeyAssertionRequest request) = 0;
};

// Security keys on USB through libfido2.
std::shared_ptr<PasskeyAuthenticator> makeSystemPasskeyAuthenticator();

inline const Provider<PasskeyAuthenticator> passkeyAuthenticatorProvider{
    [](Ref &) { return makeSystemPasskeyAuthenticator(); }};
