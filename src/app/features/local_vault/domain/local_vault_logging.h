#pragma once

#include <QLoggingCategory>

// This feature's logging categories (see platform/debug_log.h).
Q_DECLARE_LOGGING_CATEGORY(lcLocalVault)
Q_DECLARE_LOGGING_CATEGORY(lcLocalBackup)
