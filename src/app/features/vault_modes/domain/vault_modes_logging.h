#pragma once

#include <QLoggingCategory>

// This feature's logging category (see platform/debug_log.h).
Q_DECLARE_LOGGING_CATEGORY(lcMigration)
