/*
 * Creates or unlocks the local vault and reports the outcome through the notifier's state: loading
 * first, then done or an error. Both operations derive the keys from the password, bring the
 * settings and the vault file up to date, and end in openVault, which loads the items. Keys must
 * be in place before openVault runs. Exceptions in either become an error state.
 */
#include "features/standalone/domain/standalone_auth_notifier.h"

#include "core/errors.h"
#include "core/storage/secure_storage_service.h"
#include "features/standalone/data/standalone_credentials.h"
#include "features/standalone/data/standalone_crypto.h"
#include "features/standalone/data/standalone_vault_db.h"
#include "features/standalone/domain/standalone_logging.h"
#include "features/standalone/domain/standalone_vault_notifier.h"

#include <QPointer>

QCoro::Task<> StandaloneAuthNotifier::openVault()
{
    // The notifier can be destroyed during a wait, so `self` is checked before the members are
    // used again.
    QPointer<StandaloneAuthNotifier> self(this);
    auto &vault = ref().read(standaloneVaultNotifierProvider.notifier);
    co_await vault.unlock();
    if (!self)
        co_return;
    // A failed unlock can show in the vault's state without an exception, so the state decides
    // between done and error.
    if (std::holds_alternative<StandaloneVaultError>(vault.state())) {
        // Keys that opened nothing are not kept, and the user is not left on a spinner.
        qCWarning(lcStandalone) << "vault database could not be read after unlock";
        ref().read(standaloneCryptoProvider).clearKeys();
        setState(StandaloneAuthError{kStandaloneVaultUnreadable});
        co_return;
    }
    setState(StandaloneAuthDone{});
}

QCoro::Task<> StandaloneAuthNotifier::createVault(QString password)
{
    const QString typed = password;
    QPointer<StandaloneAuthNotifier> self(this);
    setState(StandaloneAuthLoading{});
    try {
        auto &storage = ref().read(secureStorageProvider);
        auto &crypto = ref().read(standaloneCryptoProvider);
        auto &db = ref().read(standaloneVaultDbProvider);
        const QString salt = StandaloneCrypto::generateSaltHex();
        const StandaloneKdfParams kdf;
        // The keys come first, because computeVerifier takes no arguments and works from what this
        // call derived.
        co_await crypto.deriveKeys(typed, salt, kdf);
        const QString verifier = co_await crypto.computeVerifier();
        const QString mode = QStringLiteral("standalone");
        // The settings get the salt, the verifier and the mode; the file gets the same salt and
        // verifier together with the derivation parameters, which the settings calls do not carry.
        co_await storage.saveStandaloneSalt(salt);
        co_await storage.saveStandaloneVerifier(verifier);
        co_await storage.saveVaultMode(mode);
        co_await db.writeVaultMeta(salt, verifier, kdf);
        if (!self)
            co_return;
        co_await openVault();
    } catch (...) {
        if (self)
            setState(StandaloneAuthError{displayTextOf(std::current_exception()), std::current_exception()});
    }
}

QCoro::Task<> StandaloneAuthNotifier::login(QString password)
{
    const QString typed = password;
    QPointer<StandaloneAuthNotifier> self(this);
    setState(StandaloneAuthLoading{});
    try {
        auto &storage = ref().read(secureStorageProvider);
        auto &crypto = ref().read(standaloneCryptoProvider);
        auto &db = ref().read(standaloneVaultDbProvider);
        auto reading = readStandaloneCredentials(storage, db);
        const StandaloneCredentials stored = co_await reading;
        if (!self)
            co_return;
        // Without complete credentials no key is derived, and the message differs from that of a
        // wrong password.
        if (!stored.isComplete()) {
            setState(StandaloneAuthError{kStandaloneVaultNotFound});
            co_return;
        }
        // These refer into `stored`, which must therefore outlive the awaits below.
        const QString &salt = *stored.salt;
        const QString &verifier = *stored.verifier;
        const StandaloneKdfParams kdf = stored.kdf;
        // The keys are installed only once the verifier has accepted them.
        const bool matches = co_await crypto.deriveKeysMatching(typed, salt, kdf, verifier);
        if (!self)
            co_return;
        if (!matches) {
            setState(StandaloneAuthError{kStandaloneWrongPassword});
            co_return;
        }
        // Keep the settings and the file in step.
        if (stored.fromFile && (stored.storedSalt != salt || stored.storedVerifier != verifier)) {
            // When the credentials came from the file, the file wins and the settings are
            // overwritten. If both already agree, neither branch writes.
            co_await storage.saveStandaloneSalt(salt);
            co_await storage.saveStandaloneVerifier(verifier);
        } else if (!stored.fromFile) {
            // The password is already proven here, so a failed write is only logged and the login
            // goes on.
            try {
                co_await db.writeVaultMeta(salt, verifier, kdf);
            } catch (...) {
                qCWarning(lcStandalone) << "could not record the key derivation in the vault file";
            }
        }
        if (!self)
            co_return;
        co_await openVault();
    } catch (...) {
        // The error keeps both the text and the exception, so that the page can word its own
        // sentence.
        if (self)
            setState(StandaloneAuthError{displayTextOf(std::current_exception()), std::current_exception()});
    }
}
