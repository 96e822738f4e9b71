#include "features/devices/domain/device_data_eraser.h"

#include "core/crypto/vault_crypto_service.h"
#include "core/coded_failures.h"
#include "core/storage/database_files.h"
#include "core/storage/db_crypto_service.h"
#include "core/storage/secure_file_deleter.h"
#include "core/storage/secure_storage_service.h"
#include "core/storage/vault_cache_service.h"
#include "features/auth/domain/session_lock.h"
#include "features/favicon/data/favicon_cache_service.h"
#include "features/standalone/data/standalone_vault_db.h"
#include "features/standalone/data/standalone_vault_files.h"
#include "features/standalone/domain/standalone_vault_notifier.h"
#include "platform/files/private_temp_dir.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <functional>

namespace {

class Eraser
{
public:
    Eraser(ProviderContainer &container, LogCategoryFunction log) : m_container(&container), m_log(log) {}

    QCoro::Task<bool> run()
    {
        dropKeys();
        auto databases = deleteDatabases();
        co_await databases;
        if (!m_container)
            co_return false;
        auto favicons = deleteFavicons();
        co_await favicons;
        auto temporary = cleanTemporaryFiles();
        co_await temporary;
        if (!m_container)
            co_return false;
        auto settings = deleteSettings();
        co_await settings;
        co_return m_succeeded;
    }

private:
    void fail(const char *step)
    {
        m_succeeded = false;
        qCWarning(m_log).noquote() << step << "failed:" << displayTextOf(std::current_exception());
    }

    // The locks drop the vaults' keys and decrypted state the way a user's lock does.
    void dropKeys()
    {
        const auto step = [this](const std::function<void()> &drop) {
            try {
                drop();
            } catch (...) {
                fail("clearKeys");
            }
        };
        step([this] { m_container->read(vaultCryptoServiceProvider).clearKeys(); });
        step([this] { m_container->read(sessionLockProvider).lock(); });
        step([this] { m_container->read(standaloneVaultNotifierProvider.notifier).lock(); });
        step([this] { m_container->read(dbCryptoServiceProvider).clearKey(); });
    }

    // Whole copies of a database with three passes, SQLite's side files with one. Absent counts
    // as deleted.
    static QCoro::Task<> deleteFiles(QStringList files, QStringList wholeCopies)
    {
        QStringList left;
        for (const QString &file : files) {
            if (!QFileInfo::exists(file))
                continue;
            auto wiping = SecureFileDeleter::deleteFile(file, wholeCopies.contains(file) ? 3 : 1);
            if (!co_await wiping)
                left << QFileInfo(file).fileName();
        }
        if (!left.isEmpty())
            throw DetailedException(QStringLiteral("wipe_incomplete"),
                                    QStringLiteral("not deleted: ") + left.join(QStringLiteral(", ")));
    }

    // Handles are closed first, so that no connection writes the files again once deleted.
    QCoro::Task<> deleteDatabases()
    {
        QString localPath = StandaloneVaultDb::defaultPath();
        try {
            StandaloneVaultDb &db = m_container->read(standaloneVaultDbProvider);
            localPath = db.dbPath();
            auto closing = db.close();
            co_await closing;
        } catch (...) {
            fail("vault DB close");
        }
        try {
            auto wiping = deleteFiles(standaloneVaultFiles(localPath),
                                      QStringList{localPath, standaloneVaultBackupPath(localPath)}
                                          + standaloneVaultLeftoverCopies(localPath));
            co_await wiping;
        } catch (...) {
            fail("vault DB wipe");
        }
        if (!m_container)
            co_return;
        try {
            auto closing = m_container->read(vaultCacheServiceProvider).shutDown();
            co_await closing;
        } catch (...) {
            // A cache that was never set up has no handle open; its file still goes below.
            qCDebug(m_log).noquote() << "sync cache close:" << displayTextOf(std::current_exception());
        }
        try {
            const QString cachePath = VaultCacheService::databasePath();
            const QString damagedPath = VaultCacheService::damagedCopyPath();
            const QString outboxPath = VaultCacheService::outboxPath();
            auto wiping = deleteFiles(sqliteDatabaseFiles(cachePath) + sqliteDatabaseFiles(damagedPath)
                                          + sqliteDatabaseFiles(outboxPath),
                                      {cachePath, damagedPath, outboxPath});
            co_await wiping;
        } catch (...) {
            fail("sync cache wipe");
        }
    }

    QCoro::Task<> deleteFavicons()
    {
        try {
            auto clearing = m_container->read(faviconCacheServiceProvider).clear();
            if (!co_await clearing)
                throw DetailedException(QStringLiteral("wipe_incomplete"), QStringLiteral("favicon cache left"));
        } catch (...) {
            fail("favicon cache");
        }
    }

    static QStringList filesLeftInTempDir()
    {
        return QDir(privateTempDirPath()).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    }

    // The locks start clean-ups of their own; a file one of them is still wiping is seen as left
    // over, so a second round decides.
    QCoro::Task<> cleanTemporaryFiles()
    {
        try {
            for (int round = 0; round < 2; ++round) {
                auto cleaning = SecureFileDeleter::cleanTempDir();
                co_await cleaning;
                if (filesLeftInTempDir().isEmpty())
                    co_return;
            }
            throw DetailedException(QStringLiteral("wipe_incomplete"),
                                    QStringLiteral("%1 file(s) left").arg(filesLeftInTempDir().size()));
        } catch (...) {
            fail("cleanTempDir");
        }
    }

    QCoro::Task<> deleteSettings()
    {
        try {
            auto deletingAll = m_container->read(secureStorageProvider).deleteAll();
            co_await deletingAll;
        } catch (...) {
            fail("secure storage deleteAll");
        }
        if (!m_container)
            co_return;
        try {
            auto deletingOwned = m_container->read(secureStorageProvider).deleteRegisteredEntries();
            co_await deletingOwned;
        } catch (...) {
            fail("registered entries");
        }
    }

    QPointer<ProviderContainer> m_container;
    LogCategoryFunction m_log;
    bool m_succeeded = true;
};

} // namespace

// The root container outlives the erasure: it lives as long as the application.
QCoro::Task<bool> eraseDeviceData(ProviderContainer &container, LogCategoryFunction log)
{
    Eraser eraser(container, log);
    auto erasing = eraser.run();
    co_return co_await erasing;
}
