#pragma once

#include "platform/passkey/passkey_authenticator.h"

// Security keys on USB (HID) through libfido2. The first key found runs the ceremony; with none
// plugged in a ceremony fails as "device not supported". The blocking device calls run on a
// worker thread. Keys that insist on a PIN are refused ("pin_required"): there is no PIN prompt.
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
