#include "features/standalone/data/standalone_vault_files.h"

#include "core/storage/secure_file_deleter.h"
#include "features/standalone/data/standalone_vault_db.h"

QStringList standaloneVaultFiles(const QString &databasePath)
{
    QStringList files{databasePath};
    for (const char *suffix : {"-journal", "-wal", "-shm", ".bak"})
        files.append(databasePath + QLatin1String(suffix));
    return files;
}

QCoro::Task<int> deleteStandaloneVaultFiles(StandaloneVaultDb &db)
{
    const QString path = db.dbPath();
    QCoro::Task<> closing = db.close();
    co_await closing;
    int deleted = 0;
    for (const QString &file : standaloneVaultFiles(path)) {
        QCoro::Task<bool> wiping = SecureFileDeleter::deleteFile(file);
        if (co_await wiping)
            ++deleted;
    }
    co_return deleted;
}
