#pragma once

#include <QString>

#include <exception>
#include <variant>

struct StandaloneAuthIdle
{
    bool operator==(const StandaloneAuthIdle &) const = default;
};
struct StandaloneAuthLoading
{
    bool operator==(const StandaloneAuthLoading &) const = default;
};
// The last creation or login failed: "wrong_password", the not-found text, or an error's text.
struct StandaloneAuthError
{
    QString message;
    std::exception_ptr failure; // for an error's text: what the page turns into a sentence
    bool operator==(const StandaloneAuthError &) const = default;
};
// The vault was created or unlocked and its loading has finished.
struct StandaloneAuthDone
{
    bool operator==(const StandaloneAuthDone &) const = default;
};

using StandaloneAuthState =
    std::variant<StandaloneAuthIdle, StandaloneAuthLoading, StandaloneAuthError, StandaloneAuthDone>;

// Message of a login whose password was wrong.
inline const QString kStandaloneWrongPassword = QStringLiteral("wrong_password");
// Message of a login without a stored vault.
inline const QString kStandaloneVaultNotFound = QStringLiteral("Vault not found. Create a new vault first.");
// Message of an unlock whose keys were right but whose database could not be read.
inline const QString kStandaloneVaultUnreadable = QStringLiteral("vault_unreadable");
