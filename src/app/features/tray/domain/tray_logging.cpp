/*
 * Defines the tray's logging category, which by default lets warnings and above through.
 */
#include "features/tray/domain/tray_logging.h"

Q_LOGGING_CATEGORY(lcTrayService, "olvarin.TrayService", QtWarningMsg)
