/*
 * Turns on provider-state logging from warnings upward by default.
 */
#include "foundation/foundation_logging.h"

Q_LOGGING_CATEGORY(lcState, "olvarin.State", QtWarningMsg)
