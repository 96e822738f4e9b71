/*
 * Turns a typed password into an open local vault, either a new one or one already recorded. Both
 * ways set the loading state, put derived keys into the crypto service, see that salt and verifier
 * are recorded, and end in openVault(), which needs those keys in place and sets the final state.
 * The coroutines may outlive the notifier, so a guarded pointer is tested before its state or
 * ref() is used after a wait.
 */
#include "features/local_vault/domain/local_auth_notifier.h"

#include "core/errors.h"
#include "core/storage/secure_storage_service.h"
#include "features/local_vault/data/local_credentials.h"
#include "features/local_vault/data/local_crypto.h"
#include "features/local_vault/data/local_vault_db.h"
#include "features/local_vault/domain/local_vault_logging.h"
#include "features/local_vault/domain/local_vault_notifier.h"

#include <QPointer>

QCoro::Task<> LocalAuthNotifier::openVault()
{
    QPointer<LocalAuthNotifier> self(this);
    auto &vault = ref().read(localVaultNotifierProvider.notifier);
    co_await vault.unlock();
    if (!self)
        co_return;
    // A failed read is looked up in the vault's state; an exception from unlock() goes to the
    // catch of createVault() or login() instead.
    if (std::holds_alternative<LocalVaultError>(vault.state())) {
        // Keys that opened nothing are not kept, and the user is not left on a spinner.
        qCWarning(lcLocalVault) << "vault database could not be read after unlock";
        ref().read(localCryptoProvider).clearKeys();
        setState(LocalAuthError{kLocalVaultUnreadable});
        co_return;
    }
    setState(LocalAuthDone{});
}

QCoro::Task<> LocalAuthNotifier::createVault(QString password)
{
    const QString typed = password;
    QPointer<LocalAuthNotifier> self(this);
    setState(LocalAuthLoading{});
    try {
        // Fetched before the first wait, so the steps up to the check below do without this
        // notifier: if it is destroyed meanwhile, storage and file still both get their records.
        auto &storage = ref().read(secureStorageProvider);
        auto &crypto = ref().read(localCryptoProvider);
        auto &db = ref().read(localVaultDbProvider);
        const QString salt = LocalCrypto::generateSaltHex();
        const LocalKdfParams kdf;
        co_await crypto.deriveKeys(typed, salt, kdf);
        const QString verifier = co_await crypto.computeVerifier();
        const QString mode = QStringLiteral("standalone");
        co_await storage.saveStandaloneSalt(salt);
        co_await storage.saveStandaloneVerifier(verifier);
        co_await storage.saveVaultMode(mode);
        co_await db.writeVaultMeta(salt, verifier, kdf);
        if (!self)
            co_return;
        co_await openVault();
    } catch (...) {
        if (self)
            setState(LocalAuthError{displayTextOf(std::current_exception()), std::current_exception()});
    }
}

QCoro::Task<> LocalAuthNotifier::login(QString password)
{
    const QString typed = password;
    QPointer<LocalAuthNotifier> self(this);
    setState(LocalAuthLoading{});
    try {
        auto &storage = ref().read(secureStorageProvider);
        auto &crypto = ref().read(localCryptoProvider);
        auto &db = ref().read(localVaultDbProvider);
        auto reading = readLocalCredentials(storage, db);
        const LocalCredentials stored = co_await reading;
        if (!self)
            co_return;
        if (!stored.isComplete()) {
            setState(LocalAuthError{kLocalVaultNotFound});
            co_return;
        }
        const QString &salt = *stored.salt;
        const QString &verifier = *stored.verifier;
        const LocalKdfParams kdf = stored.kdf;
        // The keys are installed only once the verifier has accepted them.
        const bool matches = co_await crypto.deriveKeysMatching(typed, salt, kdf, verifier);
        if (!self)
            co_return;
        if (!matches) {
            setState(LocalAuthError{kLocalWrongPassword});
            co_return;
        }
        // Keep the settings and the file in step.
        if (stored.fromFile && (stored.storedSalt != salt || stored.storedVerifier != verifier)) {
            // The file wins once its verifier has accepted the password: with salt A in the file
            // and B in storage, A is saved. Both values are written even when only one differs.
            co_await storage.saveStandaloneSalt(salt);
            co_await storage.saveStandaloneVerifier(verifier);
        } else if (!stored.fromFile) {
            // A failure here is only logged, since the password has already matched the stored
            // verifier and the vault can still be opened without this record.
            try {
                co_await db.writeVaultMeta(salt, verifier, kdf);
            } catch (...) {
                qCWarning(lcLocalVault) << "could not record the key derivation in the vault file";
            }
        }
        if (!self)
            co_return;
        co_await openVault();
    } catch (...) {
        if (self)
            setState(LocalAuthError{displayTextOf(std::current_exception()), std::current_exception()});
    }
}
