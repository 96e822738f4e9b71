/*
 * Defines the password health logging category, with messages below warning off by default.
 */
#include "features/password_health/domain/password_health_logging.h"

Q_LOGGING_CATEGORY(lcPasswordHealth, "olvarin.PasswordHealth", QtWarningMsg)
