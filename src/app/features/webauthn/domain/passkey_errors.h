#pragma once

#include "core/coded_failures.h"

#include <QString>

// The user cancelled the authenticator's prompt.
class PasskeyCancelledException : public CodedException
{
public:
    PasskeyCancelledException() : CodedException(QStringLiteral("passkey_cancelled")) {}
    QString displayText() const override { return QStringLiteral("Passkey ceremony cancelled by user"); }
};

// No passkey authenticator is usable on this device.
class PasskeyNotSupportedException : public CodedException
{
public:
    PasskeyNotSupportedException() : CodedException(QStringLiteral("passkey_not_supported")) {}
    QString displayText() const override { return QStringLiteral("Passkey not supported on this platform"); }
};

// The security key refuses every PIN after too many wrong ones; only resetting it helps.
class PasskeyPinBlockedException : public CodedException
{
public:
    PasskeyPinBlockedException() : CodedException(QStringLiteral("passkey_pin_blocked")) {}
    QString displayText() const override { return QStringLiteral("Security key PIN blocked"); }
};

// The server refused a ceremony (or the authenticator had no credential for a sign-in); the
// message says why.
class PasskeyServerException : public ServiceAnswerException
{
public:
    explicit PasskeyServerException(const QString &message)
        : ServiceAnswerException(QStringLiteral("passkey_refused"), QString(), message)
    {
    }
    QString displayText() const override { return QStringLiteral("Passkey server error: ") + message(); }
};
