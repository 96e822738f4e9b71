#pragma once

#include "features/local_vault/data/local_crypto.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class SecureStorageService;
class LocalVaultDb;

// The salt, verifier and key-derivation costs a password is checked against. The vault file's
// own record wins over the settings: it is the file that will be opened (a restored copy carries
// the salt and verifier of the vault it came from), and only it holds the costs it was made with.
struct LocalCredentials
{
    std::optional<QString> salt;
    std::optional<QString> verifier;
    LocalKdfParams kdf;
    bool fromFile = false;
    std::optional<QString> storedSalt;
    std::optional<QString> storedVerifier;

    bool isComplete() const { return salt && verifier; }
};

// An unreadable vault file counts as no record; opening it reports the failure later.
QCoro::Task<LocalCredentials> readLocalCredentials(SecureStorageService &storage, LocalVaultDb &db);
