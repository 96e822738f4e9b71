#pragma once

#include <QLoggingCategory>

// The application's own logging categories (see platform/debug_log.h).
Q_DECLARE_LOGGING_CATEGORY(lcFaviconCache)
Q_DECLARE_LOGGING_CATEGORY(lcMain)
