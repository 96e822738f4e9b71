/*
 * Defines the settings' log category, by default silent below warning level.
 */
#include "features/settings/domain/settings_logging.h"

Q_LOGGING_CATEGORY(lcSettings, "olvarin.Settings", QtWarningMsg)
