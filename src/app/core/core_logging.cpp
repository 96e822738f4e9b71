#include "core/core_logging.h"

Q_LOGGING_CATEGORY(lcCrypto, "Crypto")
Q_LOGGING_CATEGORY(lcError, "Error")
Q_LOGGING_CATEGORY(lcFailure, "Failure")
Q_LOGGING_CATEGORY(lcSecureFileDeleter, "SecureFileDeleter")
Q_LOGGING_CATEGORY(lcVaultCache, "VaultCache")
