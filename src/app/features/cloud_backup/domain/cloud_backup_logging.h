#pragma once

#include <QLoggingCategory>

// This feature's logging categories (see platform/debug_log.h).
Q_DECLARE_LOGGING_CATEGORY(lcCloudBackup)
Q_DECLARE_LOGGING_CATEGORY(lcMEGA)
