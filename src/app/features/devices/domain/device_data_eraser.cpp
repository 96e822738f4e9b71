/*
 * Runs the erasure as a fixed sequence: keys, databases, caches, temporary files, settings. Steps
 * of other features come from DeviceEraseSteps and run between the eraser's own. Failures are
 * logged and gathered in one flag, which becomes the result, and the steps after them still run.
 * The container is checked again after suspensions, because most steps need it; once it is gone
 * the result is false.
 */
#include "features/devices/domain/device_data_eraser.h"

#include "core/crypto/vault_crypto_service.h"
#include "core/coded_failures.h"
#include "core/storage/db_crypto_service.h"
#include "core/storage/secure_file_deleter.h"
#include "core/storage/secure_storage_service.h"
#include "features/auth/domain/session_lock.h"
#include "features/devices/domain/device_erase_steps.h"
#include "platform/files/private_temp_dir.h"

#include <QDir>
#include <QPointer>

#include <functional>

namespace {

// Serves a single run: m_succeeded starts true and, once false, is not set back.
class Eraser
{
public:
    Eraser(ProviderContainer &container, LogCategoryFunction log)
        : m_container(&container), m_log(log), m_steps(container.read(deviceEraseStepsProvider))
    {
    }

    QCoro::Task<bool> run()
    {
        // Done without suspending, so the key-dropping steps have all run before the first file is
        // deleted.
        dropKeys();
        auto databases = deleteDatabases();
        co_await databases;
        if (!m_container)
            co_return false;
        for (const auto &deleteCache : m_steps.deleteCaches) {
            // Leaves the loop instead of returning, since cleaning the temporary files needs no
            // container. The check after that clean-up then gives false.
            if (!m_container)
                break;
            auto deleting = deleteCache(*m_container, failed());
            co_await deleting;
        }
        auto temporary = cleanTemporaryFiles();
        co_await temporary;
        if (!m_container)
            co_return false;
        auto settings = deleteSettings();
        co_await settings;
        co_return m_succeeded;
    }

private:
    // To be called inside a catch handler: the logged text comes from the current exception, which
    // is null elsewhere.
    void fail(const char *step)
    {
        m_succeeded = false;
        qCWarning(m_log).noquote() << step << "failed:" << displayTextOf(std::current_exception());
    }
    // The callback points to this object, so a step must not use it after the run has ended.
    DeviceEraseFailed failed()
    {
        return [this](const char *step) { fail(step); };
    }

    // The locks drop the vaults' keys and decrypted state the way a user's lock does.
    void dropKeys()
    {
        // Each call is caught on its own, so a lock that throws does not keep the database key in
        // memory.
        const auto step = [this](const std::function<void()> &drop) {
            try {
                drop();
            } catch (...) {
                fail("clearKeys");
            }
        };
        step([this] { m_container->read(vaultCryptoServiceProvider).clearKeys(); });
        step([this] { m_container->read(sessionLockProvider).lock(); });
        for (const auto &dropKeys : m_steps.dropKeys)
            dropKeys(*m_container, failed());
        // The database key goes last, because the features' key steps are promised to run before
        // it.
        step([this] { m_container->read(dbCryptoServiceProvider).clearKey(); });
    }

    // Handles are closed first, so that no connection writes the files again once deleted.
    QCoro::Task<> deleteDatabases()
    {
        for (const auto &deleteDatabase : m_steps.deleteDatabases) {
            auto deleting = deleteDatabase(*m_container, failed());
            co_await deleting;
            if (!m_container)
                co_return;
        }
    }

    static QStringList filesLeftInTempDir()
    {
        // Hidden and system files count as left over; symbolic links and subdirectories do not.
        return QDir(privateTempDirPath()).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    }

    // The locks start clean-ups of their own; a file one of them is still wiping is seen as left
    // over, so a second round decides.
    QCoro::Task<> cleanTemporaryFiles()
    {
        try {
            // A file still there after round one but gone after round two is a success; one that
            // survives both is a failure. If the first round leaves nothing, there is no second.
            for (int round = 0; round < 2; ++round) {
                auto cleaning = SecureFileDeleter::cleanTempDir();
                co_await cleaning;
                if (filesLeftInTempDir().isEmpty())
                    co_return;
            }
            // Thrown and caught right here, so that fail finds an exception to log, as for any
            // other failure.
            throw DetailedException(QStringLiteral("wipe_incomplete"),
                                    QStringLiteral("%1 file(s) left").arg(filesLeftInTempDir().size()));
        } catch (...) {
            fail("cleanTempDir");
        }
    }

    // Two separate deletions: if deleteAll fails, the registered entries are still deleted, and
    // the run counts as failed.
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

    // Becomes null when the container is destroyed, which is what the checks after each suspension
    // rely on.
    QPointer<ProviderContainer> m_container;
    LogCategoryFunction m_log;
    // The features' own steps, held for the whole run.
    const DeviceEraseSteps m_steps;
    bool m_succeeded = true;
};

} // namespace

// The root container outlives the erasure: it lives as long as the application.
QCoro::Task<bool> eraseDeviceData(ProviderContainer &container, LogCategoryFunction log)
{
    // Lives in this coroutine's frame until the run has ended, so the pointers to it in run and
    // the callbacks stay valid.
    Eraser eraser(container, log);
    auto erasing = eraser.run();
    co_return co_await erasing;
}
