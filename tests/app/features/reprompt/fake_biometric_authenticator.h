#pragma once

#include "features/reprompt/data/biometric_authenticator.h"

#include <stdexcept>

// A device whose biometric check answers as scripted.
class FakeBiometricAuthenticator : public BiometricAuthenticator
{
public:
    bool available = false;
    bool match = true;
    bool fail = false; // the platform throws (cancelled, not enrolled)
    int prompts = 0;
    QString lastReason;

    QCoro::Task<bool> canCheckBiometrics() override { co_return available; }
    QCoro::Task<bool> isDeviceSupported() override { co_return available; }
    QCoro::Task<bool> authenticate(QString reason) override
    {
        ++prompts;
        lastReason = reason;
        if (fail)
            throw std::runtime_error("user cancelled");
        co_return match;
    }
};
