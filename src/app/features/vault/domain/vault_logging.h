#pragma once

#include <QLoggingCategory>

// This feature's logging categories (see platform/debug_log.h).
Q_DECLARE_LOGGING_CATEGORY(lcQuickFill)
Q_DECLARE_LOGGING_CATEGORY(lcVault)
Q_DECLARE_LOGGING_CATEGORY(lcVaultDetail)
Q_DECLARE_LOGGING_CATEGORY(lcVaultEdit)
Q_DECLARE_LOGGING_CATEGORY(lcVaultRepo)
