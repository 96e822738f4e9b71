#pragma once

#include "features/auth/data/two_factor_provider.h"

#include <QList>
#include <QString>

#include <variant>

// The sign-in state of server mode; each form is an immutable value.
struct AuthStateIdle
{
    bool operator==(const AuthStateIdle &) const = default;
};
struct AuthStateLoading
{
    bool operator==(const AuthStateLoading &) const = default;
};
struct AuthStateAuthenticated
{
    bool operator==(const AuthStateAuthenticated &) const = default;
};
// Also while a code is with the server and after it was refused: the user stays on the second
// step, which is still pending, and tries again there.
struct AuthStateTwoFactorRequired
{
    QList<TwoFactorProvider> providers; // never empty, in the server's order
    TwoFactorProvider selectedProvider = TwoFactorProvider::Authenticator;
    bool verifying = false;
    // The last code's failure ("invalid_2fa_code", "no_server", "generic"); empty before one.
    QString failure;
    bool operator==(const AuthStateTwoFactorRequired &) const = default;
};
struct AuthStateError
{
    // The server was silent past the receive limit; the detail holds the seconds waited, which
    // the sign-in form names.
    static inline const QString kTimedOutCode = QStringLiteral("timed_out");

    QString code;
    QString detail; // for diagnosis only, never shown (but the seconds of a time-out)
    bool isCredentialsError = false;
    bool operator==(const AuthStateError &) const = default;
};
struct AuthStateDeviceWiped
{
    bool operator==(const AuthStateDeviceWiped &) const = default;
};

using AuthState = std::variant<AuthStateIdle, AuthStateLoading, AuthStateAuthenticated, AuthStateTwoFactorRequired,
                               AuthStateError, AuthStateDeviceWiped>;
