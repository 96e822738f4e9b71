#include "features/standalone/domain/standalone_logging.h"

Q_LOGGING_CATEGORY(lcMigration, "Migration")
Q_LOGGING_CATEGORY(lcStandalone, "Standalone")
Q_LOGGING_CATEGORY(lcStandaloneBackup, "StandaloneBackup")
