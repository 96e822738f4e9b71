#include "features/local_vault/data/local_backup_service.h"

#include "core/crypto/kdf_bounds.h"
#include "core/coded_failures.h"
#include "core/errors.h"
#include "core/storage/sqlite_statement.h"
#include "features/local_vault/data/local_vault_files.h"
#include "features/local_vault/domain/local_vault_logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace {

const QString kInvalidFile = QStringLiteral("restore_invalid_file");

// A connection closed on every path out.
class Connection
{
public:
    Connection(const QString &path, int flags)
    {
        if (const int rc = sqlite3_open_v2(path.toUtf8().constData(), &m_db, flags, nullptr); rc != SQLITE_OK) {
            const QString message = QString::fromUtf8(m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc));
            sqlite3_close_v2(m_db);
            m_db = nullptr;
            throwSqliteFailure(nullptr, rc, "open", kLocalVaultStorageFailure, message + QStringLiteral(" in ") + path);
        }
        sqlite3_busy_timeout(m_db, 5000);
        // A file from elsewhere: functions named in its schema are not run on our behalf.
        sqlite3_exec(m_db, "PRAGMA trusted_schema = OFF", nullptr, nullptr, nullptr);
    }
    ~Connection() { sqlite3_close_v2(m_db); }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // The first column of each row of a query without parameters, or of one with one text
    // parameter when `argument` is given.
    QStringList column(const char *sql, const std::optional<QString> &argument = std::nullopt) const
    {
        sqlite3_stmt *statement = nullptr;
        if (const int rc = sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr); rc != SQLITE_OK)
            throwSqliteFailure(m_db, rc, "prepare", kLocalVaultStorageFailure);
        if (argument) {
            const QByteArray utf8 = argument->toUtf8();
            sqlite3_bind_text(statement, 1, utf8.constData(), utf8.size(), SQLITE_TRANSIENT);
        }
        QStringList values;
        int rc;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
            const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, 0));
            values.append(text ? QString::fromUtf8(text) : QString());
        }
        sqlite3_finalize(statement);
        if (rc != SQLITE_DONE)
            throwSqliteFailure(m_db, rc, "step", kLocalVaultStorageFailure);
        return values;
    }

private:
    sqlite3 *m_db = nullptr;
};

// Every object of the vault's schema, of any version, as "type name table": the tables, the
// indexes the application makes and those SQLite makes for their primary keys. Anything else (a
// view, a trigger, another table or index) is not ours and could run its author's code once the
// vault is opened.
const QStringList kSchemaObjects{
    QStringLiteral("table items items"),
    QStringLiteral("table folders folders"),
    QStringLiteral("table vault_meta vault_meta"),
    QStringLiteral("index sqlite_autoindex_items_1 items"),
    QStringLiteral("index sqlite_autoindex_folders_1 folders"),
    QStringLiteral("index sqlite_autoindex_vault_meta_1 vault_meta"),
    QStringLiteral("index idx_items_type_updated items"),
    QStringLiteral("index idx_items_folder_updated items"),
    QStringLiteral("index idx_items_fav_updated items"),
    QStringLiteral("index idx_items_name_lower items"),
    QStringLiteral("index idx_items_updated items"),
};

const QMap<QString, QStringList> kTableColumns{
    {QStringLiteral("items"),
     {QStringLiteral("id"), QStringLiteral("enc_json"), QStringLiteral("updated_at"), QStringLiteral("type"),
      QStringLiteral("folder_id"), QStringLiteral("favorite"), QStringLiteral("name_lower"),
      QStringLiteral("meta_ready")}},
    {QStringLiteral("folders"), {QStringLiteral("id"), QStringLiteral("enc_json")}},
    {QStringLiteral("vault_meta"), {QStringLiteral("key"), QStringLiteral("value")}},
};

// Only the schema the application makes, with plain columns of known names (a generated column
// would compute its value with the file author's expression).
bool hasKnownSchema(const Connection &db)
{
    const QStringList objects = db.column("SELECT type || ' ' || name || ' ' || tbl_name FROM sqlite_master");
    for (const QString &object : objects) {
        if (!kSchemaObjects.contains(object))
            return false;
    }
    for (auto table = kTableColumns.cbegin(); table != kTableColumns.cend(); ++table) {
        if (!db.column("SELECT name FROM pragma_table_xinfo(?) WHERE hidden <> 0", table.key()).isEmpty())
            return false;
        for (const QString &column : db.column("SELECT name FROM pragma_table_xinfo(?)", table.key())) {
            if (!table.value().contains(column))
                return false;
        }
    }
    return true;
}

// A file this disk refused to make or write: full, or read-only, or another failure.
[[noreturn]] void throwWriteFailure(int error, const QString &path)
{
    const QString detail = QFileInfo(path).fileName() + QStringLiteral(": ") + QString::fromLocal8Bit(strerror(error));
    switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG: throw DetailedException(QStringLiteral("storage_full"), detail);
    case EROFS:
    case EACCES:
    case EPERM: throw DetailedException(QStringLiteral("storage_read_only"), detail);
    default: throw DetailedException(kLocalVaultStorageFailure, detail);
    }
}

void renameOver(const QString &from, const QString &to)
{
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        throwWriteFailure(errno, to);
}

class FileDescriptor
{
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

// Copies the chosen file into a new file of this user's only. Only a source that cannot be read
// is the chosen file's fault; the new file failing is this disk's, and is said so.
void copyIntoNewFile(const QString &source, const QString &target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        throw DetailedException(QStringLiteral("file_unreadable"), QFileInfo(source).fileName());
    FileDescriptor out(::open(QFile::encodeName(target).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (out.get() < 0)
        throwWriteFailure(errno, target);
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 read = in.read(buffer.data(), buffer.size());
        if (read < 0)
            throw DetailedException(QStringLiteral("file_unreadable"), QFileInfo(source).fileName());
        if (read == 0)
            break;
        for (qint64 written = 0; written < read;) {
            const ssize_t n = ::write(out.get(), buffer.constData() + written, size_t(read - written));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                throwWriteFailure(n < 0 ? errno : EIO, target);
            written += n;
        }
    }
    // A full disk may show only now; and the copy is renamed over the vault next.
    if (::fsync(out.get()) != 0)
        throwWriteFailure(errno, target);
    if (::close(out.release()) != 0)
        throwWriteFailure(errno, target);
}

// A restore refused by this disk says so: the chosen file was read, and the vault is unchanged.
[[noreturn]] void rethrowRestoreFailure(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const DetailedException &e) {
        if (e.code() == QLatin1String("storage_full") || e.code() == QLatin1String("storage_read_only"))
            throw DetailedException(QStringLiteral("restore_") + e.code(), e.detail());
        throw;
    }
}

// Takes a consistent copy of the live database through the new file `temp` and puts it at
// `target`, replacing any file there.
void copyDatabase(const QString &source, const QString &temp, const QString &target)
{
    try {
        {
            Connection db(source, SQLITE_OPEN_READONLY);
            db.column("VACUUM INTO ?", temp);
        }
        QFile::setPermissions(temp, QFile::ReadOwner | QFile::WriteOwner);
        renameOver(temp, target);
    } catch (...) {
        QFile::remove(temp);
        throw;
    }
}

void replaceDatabase(const QString &candidate, const QString &dbPath)
{
    const QString backup = standaloneVaultBackupPath(dbPath);
    if (QFileInfo::exists(dbPath)) {
        // A second name for the current file, so that it survives the rename below untouched.
        QFile::remove(backup);
        if (::link(QFile::encodeName(dbPath).constData(), QFile::encodeName(backup).constData()) != 0
            && !QFile::copy(dbPath, backup))
            throw DetailedException(QStringLiteral("backup_keep_failed"), backup);
    }
    renameOver(candidate, dbPath);
    // Journal files of the replaced database would be applied to the restored one.
    for (const char *suffix : {"-wal", "-shm", "-journal"})
        QFile::remove(dbPath + QLatin1String(suffix));
}

bool isSameFile(const QString &a, const QString &b)
{
    const QFileInfo first(a), second(b);
    if (!first.exists() || !second.exists())
        return QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
    return first.canonicalFilePath() == second.canonicalFilePath();
}

} // namespace

LocalBackupService::LocalBackupService(LocalVaultDb &db, LocalBackupDialogs &dialogs, WorkerRunner &workers,
                                       PreferencesStore &preferences)
    : m_db(db), m_dialogs(dialogs), m_workers(workers), m_preferences(preferences)
{
}

QCoro::Task<QString> LocalBackupService::backup()
{
    const QString source = m_db.dbPath();
    if (!QFileInfo::exists(source))
        throw CodedException(QStringLiteral("local_vault_not_found"));
    QCoro::Task<std::optional<QString>> choosing = m_dialogs.chooseBackupTarget();
    const std::optional<QString> target = co_await choosing;
    if (!target)
        throw CodedException(QStringLiteral("backup_cancelled"));
    const QString chosen = *target;
    // Replacing the open vault file by its own copy would leave the open handle on an unlinked file.
    if (isSameFile(source, chosen))
        throw CodedException(QStringLiteral("backup_target_is_vault"));
    const QString temp = standaloneVaultCopyPath(chosen);
    try {
        rememberBackupCopy(m_preferences, temp);
    } catch (const std::exception &e) {
        // Only a copy left by a process ended during the backup would stay unfound.
        qCWarning(lcLocalBackup).noquote() << "backup copy not recorded:" << displayTextOf(e);
    }
    std::exception_ptr failure;
    try {
        auto copy = [source, temp, chosen] { copyDatabase(source, temp, chosen); };
        auto copying = m_workers.run(std::move(copy));
        co_await copying;
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        forgetBackupCopy(m_preferences, temp);
    } catch (const std::exception &e) {
        // The copy is gone: a later clean-up finds nothing under the stale record.
        qCWarning(lcLocalBackup).noquote() << "backup copy record kept:" << displayTextOf(e);
    }
    if (failure)
        std::rethrow_exception(failure);
    qCInfo(lcLocalBackup) << "vault backed up";
    co_return chosen;
}

QCoro::Task<> LocalBackupService::restore()
{
    QCoro::Task<std::optional<QString>> choosing = m_dialogs.chooseRestoreSource();
    const std::optional<QString> chosen = co_await choosing;
    if (!chosen)
        throw CodedException(QStringLiteral("restore_cancelled"));
    QCoro::Task<> restoring = restoreFromFile(*chosen);
    co_await restoring;
}

QCoro::Task<QString> LocalBackupService::snapshotForUpload()
{
    const QString source = m_db.dbPath();
    if (!QFileInfo::exists(source))
        throw CodedException(QStringLiteral("local_vault_not_found"));
    const QString snapshot = standaloneVaultCopyPath(source);
    auto copy = [source, snapshot] { copyDatabase(source, standaloneVaultCopyPath(snapshot), snapshot); };
    auto copying = m_workers.run(std::move(copy));
    co_await copying;
    co_return snapshot;
}

QString LocalBackupService::downloadTargetPath() const
{
    const QString dbPath = m_db.dbPath();
    QDir().mkpath(QFileInfo(dbPath).absolutePath());
    return standaloneVaultCopyPath(dbPath);
}

QCoro::Task<> LocalBackupService::restoreFromFile(QString source)
{
    const QString dbPath = m_db.dbPath();
    QDir().mkpath(QFileInfo(dbPath).absolutePath());
    const QString candidate = standaloneVaultCopyPath(dbPath);
    try {
        auto prepare = [source, candidate] {
            copyIntoNewFile(source, candidate);
            checkVaultFile(candidate);
        };
        auto preparing = m_workers.run(std::move(prepare));
        co_await preparing;
        std::function<void()> replace = [candidate, dbPath] { replaceDatabase(candidate, dbPath); };
        auto replacing = m_db.closeAndReplace(std::move(replace));
        co_await replacing;
    } catch (...) {
        QFile::remove(candidate);
        rethrowRestoreFailure(std::current_exception());
    }
    qCInfo(lcLocalBackup) << "vault restored";
}

void LocalBackupService::checkVaultFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.read(16) != QByteArray("SQLite format 3\0", 16))
        throw CodedException(kInvalidFile);
    file.close();
    try {
        Connection db(path, SQLITE_OPEN_READONLY);
        if (db.column("PRAGMA integrity_check") != QStringList{QStringLiteral("ok")})
            throw CodedException(kInvalidFile);
        const QStringList version = db.column("PRAGMA user_version");
        if (version.size() != 1 || version.first().toInt() > LocalVaultDb::kSchemaVersion)
            throw CodedException(kInvalidFile);
        const QStringList tables = db.column("SELECT name FROM sqlite_master WHERE type = 'table'");
        for (const char *table : {"items", "folders", "vault_meta"}) {
            if (!tables.contains(QLatin1String(table)))
                throw CodedException(kInvalidFile);
        }
        if (!hasKnownSchema(db))
            throw CodedException(kInvalidFile);
        for (const char *key : {"salt", "verifier"}) {
            const QStringList value = db.column("SELECT value FROM vault_meta WHERE key = ?", QLatin1String(key));
            if (value.size() != 1 || value.first().isEmpty())
                throw CodedException(kInvalidFile);
        }
        // Recorded derivation costs are used as they stand at the next sign-in: a crafted file
        // must not make it run for hours or ask for all the memory there is.
        const QStringList algorithm = db.column("SELECT value FROM vault_meta WHERE key = 'kdf_algorithm'");
        if (!algorithm.isEmpty()) {
            const auto number = [&db](const char *key) {
                const QStringList value = db.column("SELECT value FROM vault_meta WHERE key = ?", QLatin1String(key));
                bool ok = false;
                const qint64 n = value.size() == 1 ? value.first().toLongLong(&ok) : 0;
                return ok ? n : qint64(-1);
            };
            if (algorithm != QStringList{QStringLiteral("argon2id")}
                || !KdfBounds::argon2Allowed(number("kdf_iterations"), number("kdf_memory_kib"),
                                             number("kdf_parallelism")))
                throw CodedException(kInvalidFile);
        }
    } catch (const CodedException &e) {
        if (e.code() != kInvalidFile)
            qCWarning(lcLocalBackup).noquote() << "restore file rejected:" << e.code();
        throw CodedException(kInvalidFile);
    }
}
