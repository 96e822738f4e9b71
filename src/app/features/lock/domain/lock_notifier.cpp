/*
 * Keeps the lock state of the server vault in step with the keys held by the crypto service.
 * Locking clears the keys and resets the account vault before the state becomes Locked. Unlocking
 * derives the master key again, then sets Unlocked, then syncs the vault.
 */
#include "features/lock/domain/lock_notifier.h"

#include "core/crypto/vault_crypto_service.h"
#include "core/error_reporter.h"
#include "core/services/secret_clipboard.h"
#include "core/storage/secure_file_deleter.h"
#include "features/auth/data/auth_repository_provider.h"
#include "features/auth/domain/account_vault.h"
#include "features/lock/domain/lock_logging.h"

#include <QPointer>

namespace {

QCoro::Task<> cleanTempFiles()
{
    co_await SecureFileDeleter::cleanTempDir();
}

} // namespace

LockNotifier::~LockNotifier() = default;

LockState LockNotifier::build()
{
    return ref().read(vaultCryptoServiceProvider).hasMasterKey() ? LockState::Unlocked : LockState::Locked;
}

void LockNotifier::lock()
{
    ref().read(vaultCryptoServiceProvider).clearKeys();
    ref().read(accountVaultProvider).reset();
    // lock() is no coroutine and cannot wait for the files, so the clean-up runs as a task of its
    // own.
    launchReported(cleanTempFiles(), QStringLiteral("temporary files clean-up"));
    ref().read(secretClipboardProvider).clearCopied();
    setState(LockState::Locked);
}

QCoro::Task<bool> LockNotifier::unlockWithPassword(QString masterPassword)
{
    QPointer<LockNotifier> self(this);
    try {
        if (!co_await ref().read(authRepositoryProvider).rederiveMasterKey(masterPassword))
            co_return false;
        // The notifier can be destroyed during the await; setting the state or calling ref() would
        // then touch a dead object.
        if (!self)
            co_return false;
        setState(LockState::Unlocked);
        co_await ref().read(accountVaultProvider).sync();
        co_return true;
    } catch (...) {
        qCWarning(lcLock).noquote() << "unlock failed:" << displayTextOf(std::current_exception());
        co_return false;
    }
}

QCoro::Task<bool> LockNotifier::canUseBiometrics()
{
    co_return false;
}

QCoro::Task<bool> LockNotifier::unlockWithBiometrics(QString)
{
    co_return false;
}

void LockNotifier::unlockAfterLogin()
{
    // With no master key in memory the state is left as it is and no sync starts.
    if (!ref().read(vaultCryptoServiceProvider).hasMasterKey())
        return;
    setState(LockState::Unlocked);
    launchReported(ref().read(accountVaultProvider).sync(), QStringLiteral("vault sync after sign-in"));
}
