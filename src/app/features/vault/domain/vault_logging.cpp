/*
 * Defines the feature's five logging categories, each reporting from warnings upwards unless
 * logging rules say otherwise.
 */
#include "features/vault/domain/vault_logging.h"

Q_LOGGING_CATEGORY(lcQuickFill, "olvarin.QuickFill", QtWarningMsg)
Q_LOGGING_CATEGORY(lcVault, "olvarin.Vault", QtWarningMsg)
Q_LOGGING_CATEGORY(lcVaultDetail, "olvarin.VaultDetail", QtWarningMsg)
Q_LOGGING_CATEGORY(lcVaultEdit, "olvarin.VaultEdit", QtWarningMsg)
Q_LOGGING_CATEGORY(lcVaultRepo, "olvarin.VaultRepo", QtWarningMsg)
