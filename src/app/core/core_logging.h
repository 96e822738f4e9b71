#pragma once

#include <QLoggingCategory>

// The core's logging categories (see platform/debug_log.h).
Q_DECLARE_LOGGING_CATEGORY(lcCrypto)
Q_DECLARE_LOGGING_CATEGORY(lcError)
Q_DECLARE_LOGGING_CATEGORY(lcFailure)
Q_DECLARE_LOGGING_CATEGORY(lcSecureFileDeleter)
Q_DECLARE_LOGGING_CATEGORY(lcVaultCache)
