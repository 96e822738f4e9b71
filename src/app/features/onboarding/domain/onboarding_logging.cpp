/*
 * Defines the introduction's logging category, which by default lets through warnings and worse.
 */
#include "features/onboarding/domain/onboarding_logging.h"

Q_LOGGING_CATEGORY(lcOnboarding, "olvarin.Onboarding", QtWarningMsg)
