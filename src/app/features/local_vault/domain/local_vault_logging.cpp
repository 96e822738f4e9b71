/*
 * Defines the feature's two logging categories, which by default log warnings and above.
 */
#include "features/local_vault/domain/local_vault_logging.h"

Q_LOGGING_CATEGORY(lcLocalVault, "olvarin.Standalone", QtWarningMsg)
Q_LOGGING_CATEGORY(lcLocalBackup, "olvarin.StandaloneBackup", QtWarningMsg)
