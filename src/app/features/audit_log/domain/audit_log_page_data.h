#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// One recorded event of the account's audit log.
struct AuditLogEntry
{
    QString action; // the action code; empty when the server sent none
    std::optional<QString> targetId;
    std::optional<QString> detail;
    QDateTime timestamp; // local time
    bool operator==(const AuditLogEntry &) const = default;
};

// One fetched page of the log.
struct AuditLogPageData
{
    QList<AuditLogEntry> items;
    int totalCount = 0;
    int page = 1;
    int pageSize = 50;             // at least 1
    std::optional<QString> action; // the filter that produced the page; none: all actions

    int totalPages() const { return totalCount <= 0 ? 1 : int((qint64(totalCount) + pageSize - 1) / pageSize); }
    bool hasNextPage() const { return page < totalPages(); }
};
