#pragma once

#include <QLoggingCategory>

// The foundation's category: the provider container's (see platform/debug_log.h).
Q_DECLARE_LOGGING_CATEGORY(lcState)
