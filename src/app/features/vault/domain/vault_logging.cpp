#include "features/vault/domain/vault_logging.h"

Q_LOGGING_CATEGORY(lcQuickFill, "QuickFill")
Q_LOGGING_CATEGORY(lcVault, "Vault")
Q_LOGGING_CATEGORY(lcVaultDetail, "VaultDetail")
Q_LOGGING_CATEGORY(lcVaultEdit, "VaultEdit")
Q_LOGGING_CATEGORY(lcVaultRepo, "VaultRepo")
