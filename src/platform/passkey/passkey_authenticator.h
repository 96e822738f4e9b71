#pragma once

#include "foundation/state/provider.h"
#include "platform/passkey/passkey_ceremony_types.h"

#include <qcoro/qcorotask.h>

#include <memory>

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
