#include "features/standalone/data/standalone_vault_files.h"

#include "core/storage/database_files.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

QStringList standaloneVaultFiles(const QString &databasePath)
{
    return sqliteDatabaseFiles(databasePath)
           << standaloneVaultBackupPath(databasePath) << standaloneVaultLeftoverCopies(databasePath);
}

QString standaloneVaultBackupPath(const QString &databasePath)
{
    return databasePath + QStringLiteral(".bak");
}

QString standaloneVaultCopyPath(const QString &path)
{
    const QFileInfo info(path);
    return info.dir().filePath(
        QStringLiteral(".%1.%2.tmp").arg(info.fileName(), QUuid::createUuid().toString(QUuid::WithoutBraces)));
}

QStringList standaloneVaultLeftoverCopies(const QString &databasePath)
{
    const QFileInfo database(databasePath);
    // A snapshot for an upload is itself written through a copy: "..<name>.<id>.tmp.<id>.tmp".
    // A copy that SQLite writes (VACUUM INTO) has a rollback journal beside it while it is
    // written, which a process ended meanwhile leaves behind as well.
    const QString id = QStringLiteral(R"(\.[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\.tmp)");
    const QRegularExpression copyName(QStringLiteral("^\\.\\.?") + QRegularExpression::escape(database.fileName()) + id
                                      + QStringLiteral("(") + id + QStringLiteral(")?(-journal|-wal|-shm)?$"));
    QStringList copies;
    const QDir dir = database.dir();
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks)) {
        if (copyName.match(name).hasMatch())
            copies << dir.filePath(name);
    }
    return copies;
}
