#include "shell/app_logging.h"

Q_LOGGING_CATEGORY(lcFaviconCache, "FaviconCache")
Q_LOGGING_CATEGORY(lcMain, "Main")
