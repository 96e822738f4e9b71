#pragma once

#include "platform/passkey/passkey_authenticator.h"

// Security keys on USB (HID) through libfido2. The first key found runs the ceremony; with none
// plugged in a ceremony fails as "device not supported". The blocking device calls run on a
// worker thread. A key that has a PIN and gets none fails as PinRequired, with the tries it has
// left; the caller asks the user and runs the ceremony again with the PIN.
class Fido2Authenticator : public PasskeyAuthenticator
{
public:
    Fido2Authenticator();

    bool isAvailable() const override { return true; }
    QCoro::Task<PasskeyAttestation> makeCredential(PasskeyCreationRequest request) override;
    QCoro::Task<PasskeyAssertion> getAssertion(PasskeyAssertionRequest request) override;

    // Blocking forms, for the worker thread.
    static PasskeyAttestation makeCredentialNow(const PasskeyCreationRequest &request);
    static PasskeyAssertion getAssertionNow(const PasskeyAssertionRequest &request);
};
