#pragma once

#include <QLoggingCategory>

// The platform layers' categories (see platform/debug_log.h).
Q_DECLARE_LOGGING_CATEGORY(lcState)
