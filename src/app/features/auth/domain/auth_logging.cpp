/*
 * Defines the sign-in logging category, silent below warning level by default.
 */
#include "features/auth/domain/auth_logging.h"

Q_LOGGING_CATEGORY(lcAuth, "olvarin.Auth", QtWarningMsg)
