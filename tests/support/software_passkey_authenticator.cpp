/*
 * Creates passkey credentials and signs with them in memory, laying out the bytes as WebAuthn
 * defines them. makeCredential() stores a credential under its site's rpId, and getAssertion()
 * later looks it up there. Both record the request first, then throw the scripted failure if one
 * is set, then check the PIN, so failed attempts are recorded too but leave the credentials
 * unchanged.
 */
#include "support/software_passkey_authenticator.h"

#include "core/crypto/crypto_primitives.h"
#include "platform/passkey/attestation_object.h"

#include <QCborMap>
#include <QCborValue>

namespace {

// Bits of the flags byte in the authenticator data. A creation sets all three (0x45); an assertion
// carries no key and sets the first two (0x05).
constexpr char kUserPresent = 0x01;
constexpr char kUserVerified = 0x04;
constexpr char kAttestedData = 0x40;

// Highest byte first: bigEndian(16, 2) gives 00 10. Bits that do not fit in `width` bytes are
// dropped.
QByteArray bigEndian(quint32 value, int width)
{
    QByteArray out;
    for (int shift = (width - 1) * 8; shift >= 0; shift -= 8)
        out.append(char((value >> shift) & 0xFF));
    return out;
}

// COSE wants P-256 coordinates at their full 32 bytes, so one that arrives with 31 gets a zero
// byte in front.
QByteArray leftPadded(const QByteArray &bytes, int width)
{
    return QByteArray(width - bytes.size(), '\0') + bytes;
}

} // namespace

QByteArray SoftwarePasskeyAuthenticator::coseKey(const EcP256KeyNumbers &key)
{
    // Keys in the canonical order, as QCborMap writes them in the order they went in.
    const QCborMap cose{{1, 2},  // kty: EC2
                        {3, -7}, // alg: ES256
                        {-1, 1}, // crv: P-256
                        {-2, leftPadded(key.x, 32)},
                        {-3, leftPadded(key.y, 32)}};
    return QCborValue(cose).toCbor();
}

void SoftwarePasskeyAuthenticator::checkPin(const SecureBytes &given)
{
    using Kind = PasskeyAuthenticatorError::Kind;
    // With no PIN set, whatever was given is accepted and the tries are not touched.
    if (!pin)
        return;
    // Comes before the comparison, so a blocked key refuses even the right PIN.
    if (pinRetries == 0)
        throw PasskeyAuthenticatorError(Kind::PinBlocked, QStringLiteral("pin_blocked"));
    // Asking without a PIN costs no try.
    if (given.isEmpty())
        throw PasskeyAuthenticatorError(Kind::PinRequired, QStringLiteral("pin_required"), pinRetries);
    if (given.toByteArray() != *pin) {
        // Starting from eight, seven wrong PINs in a row report 7 down to 1 tries left, and the
        // eighth throws PinBlocked instead of PinInvalid.
        if (--pinRetries == 0)
            throw PasskeyAuthenticatorError(Kind::PinBlocked, QStringLiteral("pin_blocked"));
        throw PasskeyAuthenticatorError(Kind::PinInvalid, QStringLiteral("pin_invalid"), pinRetries);
    }
    pinRetries = 8;
}

QCoro::Task<PasskeyAttestation> SoftwarePasskeyAuthenticator::makeCredential(PasskeyCreationRequest request)
{
    creations.append(request);
    if (failWith)
        throw PasskeyAuthenticatorError(*failWith, QStringLiteral("scripted failure"));
    checkPin(request.pin);
    // An empty list sets no limit; any other must contain -7 (ES256), the one algorithm this
    // authenticator has.
    if (!request.algorithms.isEmpty() && !request.algorithms.contains(-7))
        throw PasskeyAuthenticatorError(PasskeyAuthenticatorError::Kind::DeviceNotSupported,
                                        QStringLiteral("unsupported_algorithm"));
    for (const PasskeyCredentialDescriptor &excluded : request.excludeCredentials) {
        for (const Credential &known : credentials) {
            if (known.id == excluded.id)
                throw PasskeyAuthenticatorError(PasskeyAuthenticatorError::Kind::Other,
                                                QStringLiteral("credential_excluded"));
        }
    }
    Credential credential{randomBytes(16), generateEcP256KeyPair(), request.rpId, request.userId, 0};
    // The order and widths are fixed by the format: 32 bytes of rpId hash, 1 of flags, 4 of
    // counter, 16 of AAGUID, 2 of id length, then the id and the key. With the 16-byte id made
    // above, the key starts at byte 71.
    QByteArray authData = sha256(request.rpId.toUtf8());
    authData.append(char(kUserPresent | kUserVerified | kAttestedData));
    authData.append(bigEndian(0, 4));
    authData.append(QByteArray(16, '\0')); // AAGUID
    authData.append(bigEndian(quint32(credential.id.size()), 2));
    authData.append(credential.id);
    authData.append(coseKey(credential.key));
    const QByteArray object = passkeyAttestationObject(QStringLiteral("none"), QByteArray(), authData);
    // Stored only after the attestation object is built, so an exception before this point leaves
    // no half-made credential.
    credentials.append(credential);
    co_return PasskeyAttestation{credential.id, object, {}};
}

QCoro::Task<PasskeyAssertion> SoftwarePasskeyAuthenticator::getAssertion(PasskeyAssertionRequest request)
{
    assertions.append(request);
    if (failWith)
        throw PasskeyAuthenticatorError(*failWith, QStringLiteral("scripted failure"));
    checkPin(request.pin);
    // Taken by reference so that the raised counter stays in the stored credential. With an empty
    // allow list the oldest credential of the site answers.
    for (Credential &credential : credentials) {
        if (credential.rpId != request.rpId)
            continue;
        const bool allowed = request.allowCredentials.isEmpty()
                             || std::any_of(
                                 request.allowCredentials.cbegin(), request.allowCredentials.cend(),
                                 [&](const PasskeyCredentialDescriptor &d) { return d.id == credential.id; });
        if (!allowed)
            continue;
        // Raised before it is written into the signed data, so the first assertion carries 1 and
        // later ones keep growing.
        ++credential.signCount;
        QByteArray authData = sha256(request.rpId.toUtf8());
        authData.append(char(kUserPresent | kUserVerified));
        authData.append(bigEndian(credential.signCount, 4));
        // The signature covers the authenticator data followed by the client data hash, so a
        // verifier has to join the two in this order.
        const QByteArray signature = ecdsaP256Sha256Sign(credential.key, authData + request.clientDataHash);
        co_return PasskeyAssertion{credential.id, authData, signature, credential.userHandle};
    }
    throw PasskeyAuthenticatorError(PasskeyAuthenticatorError::Kind::NoCredentials, QStringLiteral("no_credentials"));
}
