/*
 * Defines the core's logging categories, each passing warnings and worse by default while debug
 * and info messages stay off.
 */
#include "core/core_logging.h"

Q_LOGGING_CATEGORY(lcCrypto, "olvarin.Crypto", QtWarningMsg)
Q_LOGGING_CATEGORY(lcError, "olvarin.Error", QtWarningMsg)
Q_LOGGING_CATEGORY(lcFailure, "olvarin.Failure", QtWarningMsg)
Q_LOGGING_CATEGORY(lcSecureFileDeleter, "olvarin.SecureFileDeleter", QtWarningMsg)
Q_LOGGING_CATEGORY(lcVaultCache, "olvarin.VaultCache", QtWarningMsg)
