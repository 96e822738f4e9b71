#pragma once

#include <QString>

// The account a call of the offline store is made for, taken when the request that makes it
// starts: the opaque tag its rows are filed under, and the sign-in it was made in. A request
// that ends after its account signed out (and perhaps another signed in) still names the
// account it began with, and the store refuses it instead of filing it under whoever holds the
// store by then.
struct CacheOwner
{
    QString tag;
    // Counts the sign-outs before this sign-in: the same account signed in again is another
    // sign-in, and the requests of the earlier one end with it.
    quint64 signIn = 0;

    bool operator==(const CacheOwner &) const = default;
};

// The code of a store call refused because its account is no longer the one signed in.
inline const QString kSessionEndedCode = QStringLiteral("session_ended");
