#pragma once

#include "core/network/http_exception.h"
#include "features/vault/domain/refused_write.h"

#include <QString>

#include <optional>

// How a queued write that the server refused is kept in the queue: its action names the reason
// and the status ("refused:outOfDate:400"), so that it is no longer sent and survives a restart.
QString refusedWriteAction(const HttpException &refusal);
QString refusedWriteAction(RefusedWrite::Reason reason, int status);

// The reason and status of such an action; none for a write still to be sent.
std::optional<std::pair<RefusedWrite::Reason, int>> refusalOf(const QString &action);
