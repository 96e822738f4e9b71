#pragma once

#include "core/crypto/key_pair_generation.h"
#include "platform/passkey/passkey_authenticator.h"

#include <optional>

// An authenticator in software for tests: P-256 (ES256) credentials kept in memory, attestation
// "none", user presence and verification always given. A scripted failure stands in for a
// cancelled prompt, a missing device and the like. With a PIN set it behaves as a security key
// with a PIN: no PIN or a wrong one fails with the tries left, and the last wrong try blocks it.
class SoftwarePasskeyAuthenticator : public PasskeyAuthenticator
{
public:
    struct Credential
    {
        QByteArray id;
        EcP256KeyNumbers key;
        QString rpId;
        QByteArray userHandle;
        quint32 signCount = 0;
    };

    bool available = true;
    std::optional<PasskeyAuthenticatorError::Kind> failWith;
    QList<Credential> credentials;
    QList<PasskeyCreationRequest> creations;
    QList<PasskeyAssertionRequest> assertions;
    // The key's PIN (UTF-8); none: the key has no PIN.
    std::optional<QByteArray> pin;
    int pinRetries = 8; // a key allows eight, and counts anew after a right one

    bool isAvailable() const override { return available; }
    QCoro::Task<PasskeyAttestation> makeCredential(PasskeyCreationRequest request) override;
    QCoro::Task<PasskeyAssertion> getAssertion(PasskeyAssertionRequest request) override;

    // The credential's public key as a COSE_Key (EC2, P-256, ES256).
    static QByteArray coseKey(const EcP256KeyNumbers &key);

private:
    // Throws as a key with a PIN does, unless `given` is its PIN.
    void checkPin(const SecureBytes &given);
};
