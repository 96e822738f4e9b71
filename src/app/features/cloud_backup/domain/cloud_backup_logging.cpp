/*
 * Defines the feature's two logging categories, with warnings as their default threshold.
 */
#include "features/cloud_backup/domain/cloud_backup_logging.h"

Q_LOGGING_CATEGORY(lcCloudBackup, "olvarin.CloudBackup", QtWarningMsg)
Q_LOGGING_CATEGORY(lcMEGA, "olvarin.MEGA", QtWarningMsg)
