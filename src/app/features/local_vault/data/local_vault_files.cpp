#include "features/local_vault/data/local_vault_files.h"

#include "core/storage/database_files.h"
#include "core/storage/owned_storage_registry.h"
#include "platform/preferences/preferences_store.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUuid>

namespace {

const QString kBackupCopiesKey = QStringLiteral("standalone_backup_copies");

// Erased with everything else of this device by a reset or a remote wipe, after the copies.
const OwnedStorageRegistration ownedByBackupCopies({.keychainKeys = {}, .preferenceKeys = {kBackupCopiesKey}});

const QString kCopyId = QStringLiteral(R"(\.[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\.tmp)");

QStringList recordedCopies(const PreferencesStore &preferences)
{
    QStringList copies;
    const QJsonArray recorded =
        QJsonDocument::fromJson(preferences.value(kBackupCopiesKey).value_or(QString()).toUtf8()).array();
    for (const QJsonValue &copy : recorded) {
        if (copy.isString())
            copies << copy.toString();
    }
    return copies;
}

void recordCopies(PreferencesStore &preferences, const QStringList &copies)
{
    if (copies.isEmpty()) {
        preferences.remove(kBackupCopiesKey);
        return;
    }
    preferences.setValue(
        kBackupCopiesKey,
        QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(copies)).toJson(QJsonDocument::Compact)));
}

} // namespace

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
    const QString &id = kCopyId;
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

void rememberBackupCopy(PreferencesStore &preferences, const QString &copy)
{
    QStringList copies = recordedCopies(preferences);
    if (!copies.contains(copy))
        recordCopies(preferences, copies << copy);
}

void forgetBackupCopy(PreferencesStore &preferences, const QString &copy)
{
    QStringList copies = recordedCopies(preferences);
    if (copies.removeAll(copy) > 0)
        recordCopies(preferences, copies);
}

QStringList rememberedBackupCopies(const PreferencesStore &preferences)
{
    // Only an absolute path with a name of our copies: the record never leads to another file.
    static const QRegularExpression copyName(QStringLiteral("^\\..+") + kCopyId + QStringLiteral("$"));
    QStringList copies;
    for (const QString &copy : recordedCopies(preferences)) {
        if (QFileInfo(copy).isAbsolute() && copyName.match(QFileInfo(copy).fileName()).hasMatch())
            copies << copy;
    }
    return copies;
}
