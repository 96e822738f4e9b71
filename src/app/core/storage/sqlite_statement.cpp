/*
 * Turns SQLite's result codes into exceptions around the life of one prepared statement. The
 * constructor compiles the SQL, the bind calls return the statement so they can be chained, step()
 * moves to a row, and the column readers apply to the row that step() last reported with true.
 * Once stepped, a statement needs reset() before new values are bound, or SQLite refuses the bind
 * and it throws. Failures from the statement and from sqliteExec() meet in throwSqliteFailure(),
 * which builds the detail text and picks the code. The connection is borrowed and is not closed
 * here.
 */
#include "core/storage/sqlite_statement.h"

#include <QByteArray>

#include <sqlite3.h>

#include <utility>

QString sqliteFailureCode(int resultCode, const QString &generalCode)
{
    // Extended codes keep the primary code in their low byte: 1032 & 0xff is 8, SQLITE_READONLY,
    // and so gives "storage_read_only".
    switch (resultCode & 0xff) {
    case SQLITE_FULL: return QStringLiteral("storage_full");
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_CANTOPEN: return QStringLiteral("storage_read_only");
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return QStringLiteral("storage_busy");
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: return QStringLiteral("storage_corrupt");
    default: return generalCode;
    }
}

void throwSqliteFailure(sqlite3 *db, int resultCode, const char *what, const QString &generalCode,
                        const QString &message)
{
    const QString words = !message.isEmpty() ? message
                          : db               ? QString::fromUtf8(sqlite3_errmsg(db))
                                             : QString::fromUtf8(sqlite3_errstr(resultCode));
    const char *file = db ? sqlite3_db_filename(db, "main") : nullptr;
    QString detail = QStringLiteral("%1: %2 (%3)").arg(QLatin1String(what), words).arg(resultCode);
    // SQLite gives an empty name for an in-memory or temporary database, so the path is added only
    // when there is one.
    if (file && *file)
        detail += QStringLiteral(" in ") + QString::fromUtf8(file);
    throw DetailedException(sqliteFailureCode(resultCode, generalCode), detail);
}

SqliteStatement::SqliteStatement(sqlite3 *db, const char *sql, QString generalCode)
    : m_db(db), m_generalCode(std::move(generalCode))
{
    // If this throws, the destructor does not run; nothing leaks, because a failed prepare leaves
    // m_stmt null.
    if (const int rc = sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr); rc != SQLITE_OK)
        fail(rc, "prepare");
}

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(m_stmt);
}

void SqliteStatement::fail(int resultCode, const char *what) const
{
    // A statement's own result may be the generic SQLITE_ERROR; the connection keeps the precise one.
    throwSqliteFailure(m_db, m_db ? sqlite3_extended_errcode(m_db) : resultCode, what, m_generalCode);
}

SqliteStatement &SqliteStatement::bind(int index, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite take its own copy, since `utf8` is gone when this returns.
    if (const int rc = sqlite3_bind_text(m_stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        rc != SQLITE_OK)
        fail(rc, "bind");
    return *this;
}

SqliteStatement &SqliteStatement::bindUtf8(int index, const QByteArray &utf8)
{
    if (const int rc = sqlite3_bind_text(m_stmt, index, utf8.constData(), int(utf8.size()), SQLITE_STATIC);
        rc != SQLITE_OK)
        fail(rc, "bind");
    return *this;
}

SqliteStatement &SqliteStatement::bind(int index, const std::optional<QString> &text)
{
    return text ? bind(index, *text) : bindNull(index);
}

SqliteStatement &SqliteStatement::bind(int index, qint64 value)
{
    if (const int rc = sqlite3_bind_int64(m_stmt, index, value); rc != SQLITE_OK)
        fail(rc, "bind");
    return *this;
}

SqliteStatement &SqliteStatement::bindNull(int index)
{
    if (const int rc = sqlite3_bind_null(m_stmt, index); rc != SQLITE_OK)
        fail(rc, "bind");
    return *this;
}

bool SqliteStatement::step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc != SQLITE_DONE)
        fail(rc, "step");
    return false;
}

void SqliteStatement::run()
{
    while (step()) {}
}

void SqliteStatement::reset()
{
    sqlite3_reset(m_stmt);
    // sqlite3_reset() alone keeps the old values; after this, a parameter not bound again is NULL.
    sqlite3_clear_bindings(m_stmt);
}

bool SqliteStatement::isNull(int column) const
{
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

qint64 SqliteStatement::integer(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}

QString SqliteStatement::text(int column) const
{
    // The text is fetched before its byte count, because fetching may convert the value and change
    // its length.
    const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
    return QString::fromUtf8(data, sqlite3_column_bytes(m_stmt, column));
}

std::optional<QString> SqliteStatement::optionalText(int column) const
{
    // Checked before text() converts anything: a stored integer 5 is absent here, while text()
    // would give "5".
    if (sqlite3_column_type(m_stmt, column) != SQLITE_TEXT)
        return std::nullopt;
    return text(column);
}

void sqliteExec(sqlite3 *db, const char *sql, const QString &generalCode)
{
    char *message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        // Copied before sqlite3_free() releases the buffer it comes from.
        const QString text = QString::fromUtf8(message ? message : "exec failed");
        sqlite3_free(message);
        throwSqliteFailure(db, sqlite3_extended_errcode(db), "exec", generalCode, text);
    }
}
