#pragma once

#include "core/errors.h"
#include "features/auth/data/two_factor_provider.h"

#include <stdexcept>

// No usable server URL, or the server could not be reached at all.
class NoServerConfiguredException : public CodedException
{
public:
    NoServerConfiguredException() : CodedException(QStringLiteral("no_server_configured")) {}
};

// The server answered 404 to a sign-in request: the URL is probably not this kind of server.
class ServerEndpointNotFoundException : public CodedException
{
public:
    explicit ServerEndpointNotFoundException(const QString &url)
        : CodedException(QStringLiteral("server_endpoint_not_found")), m_url(url)
    {
    }
    const QString &url() const { return m_url; }

private:
    QString m_url;
};

// The server wants a second factor; carries what the second step sends again.
class TwoFactorRequiredException : public CodedException
{
public:
    TwoFactorRequiredException(QList<TwoFactorProvider> providers, QString email, QString passwordHash,
                               QString deviceIdentifier)
        : CodedException(QStringLiteral("two_factor_required")), m_providers(std::move(providers)),
          m_email(std::move(email)), m_passwordHash(std::move(passwordHash)),
          m_deviceIdentifier(std::move(deviceIdentifier))
    {
    }

    const QList<TwoFactorProvider> &providers() const { return m_providers; } // never empty
    const QString &email() const { return m_email; }
    const QString &passwordHash() const { return m_passwordHash; }
    const QString &deviceIdentifier() const { return m_deviceIdentifier; }

private:
    QList<TwoFactorProvider> m_providers;
    QString m_email;
    QString m_passwordHash;
    QString m_deviceIdentifier;
};

// The server marked this device as wiped.
class DeviceWipedException : public CodedException
{
public:
    DeviceWipedException() : CodedException(QStringLiteral("device_wiped")) {}
};

// The token request was refused for any reason other than a second factor or a wipe.
class InvalidCredentialsException : public CodedException
{
public:
    InvalidCredentialsException() : CodedException(QStringLiteral("invalid_credentials")) {}
};

// An operation this build cannot do, such as an unknown key-derivation function.
class UnsupportedOperationError : public std::runtime_error
{
public:
    explicit UnsupportedOperationError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    const QString &message() const { return m_message; }
    QString displayText() const { return QStringLiteral("Unsupported operation: ") + m_message; }

private:
    QString m_message;
};
