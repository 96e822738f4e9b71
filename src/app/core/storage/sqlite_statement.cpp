#include "core/storage/sqlite_statement.h"

#include <QByteArray>

#include <sqlite3.h>

namespace {

QString messageOf(sqlite3 *db)
{
    return QString::fromUtf8(db ? sqlite3_errmsg(db) : "no database");
}

} // namespace

SqliteStatement::SqliteStatement(sqlite3 *db, const char *sql, SqliteErrorText errorText)
    : m_db(db), m_errorText(errorText)
{
    if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
        fail("prepare");
}

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(m_stmt);
}

void SqliteStatement::fail(const char *what) const
{
    throw CodedException(m_errorText(what, messageOf(m_db)));
}

SqliteStatement &SqliteStatement::bind(int index, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    if (sqlite3_bind_text(m_stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT) != SQLITE_OK)
        fail("bind");
    return *this;
}

SqliteStatement &SqliteStatement::bindUtf8(int index, const QByteArray &utf8)
{
    if (sqlite3_bind_text(m_stmt, index, utf8.constData(), int(utf8.size()), SQLITE_STATIC) != SQLITE_OK)
        fail("bind");
    return *this;
}

SqliteStatement &SqliteStatement::bind(int index, const std::optional<QString> &text)
{
    return text ? bind(index, *text) : bindNull(index);
}

SqliteStatement &SqliteStatement::bind(int index, qint64 value)
{
    if (sqlite3_bind_int64(m_stmt, index, value) != SQLITE_OK)
        fail("bind");
    return *this;
}

SqliteStatement &SqliteStatement::bindNull(int index)
{
    if (sqlite3_bind_null(m_stmt, index) != SQLITE_OK)
        fail("bind");
    return *this;
}

bool SqliteStatement::step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc != SQLITE_DONE)
        fail("step");
    return false;
}

void SqliteStatement::run()
{
    while (step()) {}
}

void SqliteStatement::reset()
{
    sqlite3_reset(m_stmt);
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
    const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
    return QString::fromUtf8(data, sqlite3_column_bytes(m_stmt, column));
}

std::optional<QString> SqliteStatement::optionalText(int column) const
{
    if (sqlite3_column_type(m_stmt, column) != SQLITE_TEXT)
        return std::nullopt;
    return text(column);
}

void sqliteExec(sqlite3 *db, const char *sql, SqliteErrorText errorText)
{
    char *message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        const QString text = QString::fromUtf8(message ? message : "exec failed");
        sqlite3_free(message);
        throw CodedException(errorText("exec", text));
    }
}
