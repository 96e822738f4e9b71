#pragma once

#include <QString>

#include <exception>
#include <variant>

struct LocalAuthIdle
{
    bool operator==(const LocalAuthIdle &) const = default;
};
struct LocalAuthLoading
{
    bool operator==(const LocalAuthLoading &) const = default;
};
// The last creation or login failed: "wrong_password", the not-found text, or an error's text.
struct LocalAuthError
{
    QString message;
    std::exception_ptr failure; // for an error's text: what the page turns into a sentence
    bool operator==(const LocalAuthError &) const = default;
};
// The vault was created or unlocked and its loading has finished.
struct LocalAuthDone
{
    bool operator==(const LocalAuthDone &) const = default;
};

using LocalAuthState = std::variant<LocalAuthIdle, LocalAuthLoading, LocalAuthError, LocalAuthDone>;

// Message of a login whose password was wrong.
inline const QString kLocalWrongPassword = QStringLiteral("wrong_password");
// Message of a login without a stored vault.
inline const QString kLocalVaultNotFound = QStringLiteral("Vault not found. Create a new vault first.");
// Message of an unlock whose keys were right but whose database could not be read.
inline const QString kLocalVaultUnreadable = QStringLiteral("vault_unreadable");
