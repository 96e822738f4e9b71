#pragma once

#include <QString>
#include <QStringList>

// The one spelling of a server address for every spelling that names the same server: scheme
// and host in lower case, no default port, no trailing slash, and "localhost" for each loopback
// name (localhost, 127.0.0.1, ::1). Text that is not an absolute address is only trimmed and
// stripped of trailing slashes.
QString normalisedServerAddress(const QString &address);

// The account a bearer token was issued to: the "sub" claim of a JWT; empty for another token.
QString accountIdOfAccessToken(const QString &accessToken);

// What the offline store's rows of one signed-in account on one server are filed under.
struct CacheOwnerAccount
{
    QString accountId; // from the access token; empty when the token names none
    QString email;
    QString internalUrl;
    QString externalUrl;
};

// An opaque tag (a hash: the store's file names neither account nor server) of the account
// itself, by its id, else by its e-mail, and the normalised addresses of its server: the same
// account signing in with the address spelled otherwise finds its queued and refused changes.
QString cacheOwnerKey(const CacheOwnerAccount &account);

// The tags earlier versions filed the same account's rows under (its e-mail and both addresses as
// typed then), for each spelling of the current addresses that differs only in what
// normalisedServerAddress evens out: those rows are the account's to take over.
QStringList formerCacheOwnerKeys(const CacheOwnerAccount &account);
