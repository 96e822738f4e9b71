#pragma once

#include "core/network/http_exception.h"

#include <exception>
#include <optional>

// How the sync reads a failed fetch of the whole vault.
namespace SyncFetch {

// Codes of the sync's own failures and notices (texts in the catalogue).
inline const QString kTimedOutCode = QStringLiteral("sync_timed_out"); // detail: seconds waited
inline const QString kTooLargeCode = QStringLiteral("sync_too_large"); // detail: the cap in bytes
inline const QString kUnrecognisedCode = QStringLiteral("sync_answer_unrecognised");
// The server was out of reach and the offline copy that would have stood in for it was damaged;
// the next sync with the server makes it anew.
inline const QString kCacheDamagedCode = QStringLiteral("sync_cache_damaged");

// An answer that is not the server's API although the request got through: a captive portal's
// login page (HTML) or its redirect. The sync then treats the server as out of reach.
bool isForeignAnswer(const HttpResponse &response);
bool isForeignAnswer(const HttpException &failure);

// The failure the user reads when no offline copy can stand in: what happened on the way, with
// the time waited or the size cap (`maxBodyBytes`) where that is the cause, else the failure as
// it came.
std::exception_ptr named(std::exception_ptr failure, qint64 maxBodyBytes);

// Whether a sync failed, as `named` gives its failure, only because the server was out of reach
// (no connection, no answer in time, another's page in its place): an offline copy, where there
// is one, is shown instead.
bool isOutOfReach(const std::exception_ptr &failure);

// Writes the failure's kind, the request's path and the time waited to the log.
void log(const std::exception_ptr &failure, qint64 waitedMs);

} // namespace SyncFetch
