/*
 * Defines the migration log category, silent below warnings unless logging rules enable it.
 */
#include "features/vault_modes/domain/vault_modes_logging.h"

Q_LOGGING_CATEGORY(lcMigration, "olvarin.Migration", QtWarningMsg)
