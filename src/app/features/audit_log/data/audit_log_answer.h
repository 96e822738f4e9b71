#pragma once

#include "features/audit_log/domain/audit_log_page_data.h"

#include <QByteArray>
#include <QJsonObject>

// Reads one entry object; throws JsonTypeError for a field of the wrong type or a missing or
// unreadable "timestamp".
AuditLogEntry auditLogEntryFromJson(const QJsonObject &json);

// Reads the answer to a page request. An answer without "success" true or without "data" is an
// empty page as requested. Throws JsonTypeError for an answer or entry of the wrong shape, and
// for a page size below 1, which no page count can be made from.
AuditLogPageData readAuditLogAnswer(const QByteArray &body, int page, int pageSize,
                                    const std::optional<QString> &action);
