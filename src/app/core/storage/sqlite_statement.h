#pragma once

// A prepared SQLite statement whose values all go in as bound parameters, never into the SQL
// text. Failures throw CodedException with the text the owning database gives them.

#include "core/errors.h"

#include <QString>

#include <optional>

struct sqlite3;
struct sqlite3_stmt;

// Builds the exception text from the failed step ("prepare", "bind", "step", "exec") and
// SQLite's message; each database keeps the wording its callers know.
using SqliteErrorText = QString (*)(const char *what, const QString &message);

class SqliteStatement
{
public:
    SqliteStatement(sqlite3 *db, const char *sql, SqliteErrorText errorText);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement &) = delete;
    SqliteStatement &operator=(const SqliteStatement &) = delete;

    SqliteStatement &bind(int index, const QString &text);
    SqliteStatement &bind(int index, const std::optional<QString> &text);
    SqliteStatement &bind(int index, qint64 value);
    // Text already in UTF-8, bound without a copy: `utf8` must stay unchanged until the statement
    // has been stepped for the last time with it.
    SqliteStatement &bindUtf8(int index, const QByteArray &utf8);
    SqliteStatement &bindNull(int index);

    // True while a row is available.
    bool step();
    // Steps to the end, for statements whose rows are not wanted.
    void run();
    // Ready to run again with new values.
    void reset();

    bool isNull(int column) const;
    qint64 integer(int column) const;
    // The column as text whatever SQLite holds there (NULL reads as the empty text).
    QString text(int column) const;
    // Absent unless the column holds text.
    std::optional<QString> optionalText(int column) const;

private:
    [[noreturn]] void fail(const char *what) const;

    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
    SqliteErrorText m_errorText;
};

// Runs SQL without parameters (schema changes, transactions).
void sqliteExec(sqlite3 *db, const char *sql, SqliteErrorText errorText);
