#pragma once

// A prepared SQLite statement whose values all go in as bound parameters, never into the SQL
// text. Failures throw a DetailedException: SQLite's own words are the detail (for the log), and
// the code names what a person can do something about (see sqliteFailureCode).

#include "core/coded_failures.h"

#include <QString>

#include <optional>

struct sqlite3;
struct sqlite3_stmt;

// The failure code of a SQLite result: a full disk, a file that may not be written, one held
// by another connection and a damaged file or one that is no database have codes of their own;
// anything else takes `generalCode`, the owning database's.
QString sqliteFailureCode(int resultCode, const QString &generalCode);

// Throws the failure of `what` ("open", "prepare", "step", "exec", …) that returned `resultCode`.
[[noreturn]] void throwSqliteFailure(sqlite3 *db, int resultCode, const char *what, const QString &generalCode,
                                     const QString &message = {});

class SqliteStatement
{
public:
    SqliteStatement(sqlite3 *db, const char *sql, QString generalCode);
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
    [[noreturn]] void fail(int resultCode, const char *what) const;

    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
    QString m_generalCode;
};

// Runs SQL without parameters (schema changes, transactions).
void sqliteExec(sqlite3 *db, const char *sql, const QString &generalCode);
