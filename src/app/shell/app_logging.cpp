/*
 * Defines the application's two logging categories, enabled from warnings upwards by default.
 */
#include "shell/app_logging.h"

Q_LOGGING_CATEGORY(lcFaviconCache, "olvarin.FaviconCache", QtWarningMsg)
Q_LOGGING_CATEGORY(lcMain, "olvarin.Main", QtWarningMsg)
