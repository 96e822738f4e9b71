#include "features/cloud_backup/domain/cloud_backup_logging.h"

Q_LOGGING_CATEGORY(lcCloudBackup, "CloudBackup")
Q_LOGGING_CATEGORY(lcMEGA, "MEGA")
