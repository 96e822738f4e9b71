#include "features/local_vault/data/local_credentials.h"

#include "core/errors.h"
#include "core/storage/secure_storage_service.h"
#include "features/local_vault/data/local_vault_db.h"
#include "features/local_vault/domain/local_vault_logging.h"

// The storage and the vault file are services of the root container, which outlive the task.
QCoro::Task<LocalCredentials> readLocalCredentials(SecureStorageService &storage, LocalVaultDb &db)
{
    LocalCredentials c;
    auto readSalt = storage.getStandaloneSalt();
    c.storedSalt = co_await readSalt;
    auto readVerifier = storage.getStandaloneVerifier();
    c.storedVerifier = co_await readVerifier;
    LocalVaultMeta meta;
    try {
        auto readMeta = db.readVaultMeta();
        meta = co_await readMeta;
    } catch (...) {
        // A vault file without readable key data falls back to the copy in the keychain.
        qCWarning(lcLocalVault).noquote() << "vault key data not readable:" << displayTextOf(std::current_exception());
    }
    c.fromFile = meta.salt && meta.verifier;
    c.salt = c.fromFile ? meta.salt : c.storedSalt;
    c.verifier = c.fromFile ? meta.verifier : c.storedVerifier;
    c.kdf = meta.kdf.value_or(LocalKdfParams{});
    co_return c;
}
