#include "features/devices/domain/remote_wipe_service.h"

#include "core/crypto/vault_crypto_service.h"
#include "core/coded_failures.h"
#include "core/storage/db_crypto_service.h"
#include "core/storage/secure_file_deleter.h"
#include "core/storage/secure_storage_service.h"
#include "core/storage/vault_cache_service.h"
#include "features/auth/domain/session_lock.h"
#include "features/standalone/data/standalone_vault_db.h"
#include "features/standalone/domain/standalone_vault_notifier.h"
#include "platform/debug_log.h"
#include "platform/files/private_temp_dir.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

namespace {

void logFailure(const char *line, std::exception_ptr failure)
{
    debugLog(QLatin1String(line) + displayTextOf(failure));
}

// A database file and its journals: the file with three passes, each side file with one.
// Absent counts as deleted.
QCoro::Task<bool> deleteDatabaseFiles(QString path)
{
    bool deleted = true;
    if (QFileInfo::exists(path)) {
        auto wiping = SecureFileDeleter::deleteFile(path, 3);
        deleted = co_await wiping;
    }
    for (const char *suffix : {"-wal", "-shm", "-journal"}) {
        const QString side = path + QLatin1String(suffix);
        if (!QFileInfo::exists(side))
            continue;
        auto wiping = SecureFileDeleter::deleteFile(side, 1);
        const bool sideDeleted = co_await wiping;
        deleted = deleted && sideDeleted;
    }
    if (!deleted)
        throw DetailedException(QStringLiteral("wipe_incomplete"), QStringLiteral("not deleted: ") + QFileInfo(path).fileName());
    co_return true;
}

QStringList filesLeftInTempDir()
{
    return QDir(privateTempDirPath()).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
}

// The locks start clean-ups of their own; a file one of them is still wiping is seen as left
// over, so a second round decides.
QCoro::Task<bool> cleanTemporaryFiles()
{
    for (int round = 0; round < 2; ++round) {
        auto cleaning = SecureFileDeleter::cleanTempDir();
        co_await cleaning;
        if (filesLeftInTempDir().isEmpty())
            co_return true;
    }
    throw DetailedException(QStringLiteral("wipe_incomplete"), QStringLiteral("%1 file(s) left").arg(filesLeftInTempDir().size()));
}

} // namespace

QCoro::Task<bool> RemoteWipeService::executeFullWipe()
{
    if (state() == RemoteWipeOutcome::running)
        co_return false;
    QPointer<RemoteWipeService> self(this);
    setState(RemoteWipeOutcome::running);

    const bool keysDropped = dropKeys();
    auto databases = deleteDatabases();
    const bool databasesDeleted = co_await databases;
    bool tempCleaned = false;
    try {
        auto cleaning = cleanTemporaryFiles();
        tempCleaned = co_await cleaning;
    } catch (...) {
        logFailure("[RemoteWipe] cleanTempDir failed: ", std::current_exception());
    }
    if (!self)
        co_return false;
    auto settings = deleteSettings();
    const bool settingsDeleted = co_await settings;

    const bool succeeded = keysDropped && databasesDeleted && tempCleaned && settingsDeleted;
    if (self)
        setState(succeeded ? RemoteWipeOutcome::succeeded : RemoteWipeOutcome::failed);
    co_return succeeded;
}

bool RemoteWipeService::dropKeys()
{
    bool dropped = true;
    const auto step = [&dropped](const std::function<void()> &drop) {
        try {
            drop();
        } catch (...) {
            dropped = false;
            logFailure("[RemoteWipe] clearKeys failed: ", std::current_exception());
        }
    };
    // The locks drop the vaults' keys and decrypted state the way a user's lock does.
    step([this] { ref().read(vaultCryptoServiceProvider).clearKeys(); });
    step([this] { ref().read(sessionLockProvider).lock(); });
    step([this] { ref().read(standaloneVaultNotifierProvider.notifier).lock(); });
    step([this] { ref().read(dbCryptoServiceProvider).clearKey(); });
    return dropped;
}

QCoro::Task<bool> RemoteWipeService::deleteDatabases()
{
    bool deleted = true;
    // Handles are closed first, so that no connection writes the files again once deleted.
    QString localPath = StandaloneVaultDb::defaultPath();
    try {
        StandaloneVaultDb &db = ref().read(standaloneVaultDbProvider);
        localPath = db.dbPath();
        auto closing = db.close();
        co_await closing;
    } catch (...) {
        logFailure("[RemoteWipe] vault DB wipe failed: ", std::current_exception());
    }
    try {
        auto wiping = deleteDatabaseFiles(localPath);
        co_await wiping;
    } catch (...) {
        deleted = false;
        logFailure("[RemoteWipe] vault DB wipe failed: ", std::current_exception());
    }
    try {
        auto closing = ref().read(vaultCacheServiceProvider).shutDown();
        co_await closing;
    } catch (...) {
        // A cache that was never set up has no handle open; its file still goes below.
        logFailure("[RemoteWipe] vault DB wipe failed: ", std::current_exception());
    }
    try {
        auto wiping = deleteDatabaseFiles(VaultCacheService::databasePath());
        co_await wiping;
    } catch (...) {
        deleted = false;
        logFailure("[RemoteWipe] vault DB wipe failed: ", std::current_exception());
    }
    co_return deleted;
}

QCoro::Task<bool> RemoteWipeService::deleteSettings()
{
    bool deleted = true;
    try {
        SecureStorageService &storage = ref().read(secureStorageProvider);
        auto deletingAll = storage.deleteAll();
        co_await deletingAll;
    } catch (...) {
        deleted = false;
        logFailure("[RemoteWipe] secure storage deleteAll failed: ", std::current_exception());
    }
    try {
        SecureStorageService &storage = ref().read(secureStorageProvider);
        auto deletingOwned = storage.deleteRegisteredEntries();
        co_await deletingOwned;
    } catch (...) {
        deleted = false;
        logFailure("[RemoteWipe] secure storage deleteAll failed: ", std::current_exception());
    }
    co_return deleted;
}
