#pragma once

#include "foundation/state/provider.h"

#include <QString>

#include <qcoro/qcorotask.h>

// The operating system's biometric and device-owner check.
class BiometricAuthenticator
{
public:
    virtual ~BiometricAuthenticator() = default;
    virtual QCoro::Task<bool> canCheckBiometrics() = 0;
    virtual QCoro::Task<bool> isDeviceSupported() = 0;
    // Biometrics only (no fallback to the device password); true on a match. Any platform
    // error (not enrolled, cancelled, unavailable) may be thrown and counts as no.
    virtual QCoro::Task<bool> authenticate(QString reason) = 0;
};

// Linux has no such facility: everything answers no, nothing is ever asked.
class UnavailableBiometricAuthenticator : public BiometricAuthenticator
{
public:
    QCoro::Task<bool> canCheckBiometrics() override { co_return false; }
    QCoro::Task<bool> isDeviceSupported() override { co_return false; }
    QCoro::Task<bool> authenticate(QString) override { co_return false; }
};

inline const Provider<BiometricAuthenticator> biometricAuthenticatorProvider{
    [](Ref &) -> std::shared_ptr<BiometricAuthenticator> {
        return std::make_shared<UnavailableBiometricAuthenticator>();
    }};
