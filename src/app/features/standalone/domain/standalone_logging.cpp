/*
 * Defines the logging categories; by default they pass warnings but not debug or info messages.
 */
#include "features/standalone/domain/standalone_logging.h"

Q_LOGGING_CATEGORY(lcMigration, "olvarin.Migration", QtWarningMsg)
Q_LOGGING_CATEGORY(lcStandalone, "olvarin.Standalone", QtWarningMsg)
Q_LOGGING_CATEGORY(lcStandaloneBackup, "olvarin.StandaloneBackup", QtWarningMsg)
