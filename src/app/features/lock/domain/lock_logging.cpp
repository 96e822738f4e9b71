/*
 * Defines the lock's logging category, which by default lets through warnings and worse.
 */
#include "features/lock/domain/lock_logging.h"

Q_LOGGING_CATEGORY(lcLock, "olvarin.Lock", QtWarningMsg)
