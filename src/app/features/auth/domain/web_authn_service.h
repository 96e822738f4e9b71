#pragma once

#include "core/errors.h"
#include "platform/state/provider.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

// The user cancelled the authenticator's dialog.
class PasskeyCancelledException : public CodedException
{
public:
    PasskeyCancelledException() : CodedException(QStringLiteral("passkey_cancelled")) {}
};

// No passkey authenticator is usable on this device.
class PasskeyNotSupportedException : public CodedException
{
public:
    PasskeyNotSupportedException() : CodedException(QStringLiteral("passkey_not_supported")) {}
};

// The server or the authenticator refused the passkey sign-in; the message says why.
class PasskeyServerException : public CodedException
{
public:
    explicit PasskeyServerException(const QString &message) : CodedException(message) {}
    const QString &message() const { return code(); }
};

struct PasskeyTokens
{
    QString accessToken;
    QString refreshToken;
};

// Passkey sign-in: the server's challenge signed by the platform's authenticator. Stores nothing.
class WebAuthnService
{
public:
    virtual ~WebAuthnService() = default;
    // Whether the login page offers the passkey button.
    virtual bool isPlatformSupported() const = 0;
    virtual QCoro::Task<PasskeyTokens> loginWithPasskey(std::optional<QString> email) = 0;
};

// Stands in until a security-key authenticator is found: reports passkeys as unsupported.
class UnsupportedWebAuthnService : public WebAuthnService
{
public:
    bool isPlatformSupported() const override { return false; }
    QCoro::Task<PasskeyTokens> loginWithPasskey(std::optional<QString>) override
    {
        throw PasskeyNotSupportedException();
        co_return {};
    }
};

inline const Provider<WebAuthnService> webAuthnServiceProvider{
    [](Ref &) -> std::shared_ptr<WebAuthnService> { return std::make_shared<UnsupportedWebAuthnService>(); }};
