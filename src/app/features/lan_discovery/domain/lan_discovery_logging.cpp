/*
 * Defines the log category of LAN discovery, which by default lets warnings and worse through.
 */
#include "features/lan_discovery/domain/lan_discovery_logging.h"

Q_LOGGING_CATEGORY(lcLanDiscovery, "olvarin.LanDiscovery", QtWarningMsg)
