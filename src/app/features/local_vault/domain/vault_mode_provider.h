#pragma once

#include "foundation/state/provider.h"

#include <QString>

#include <optional>

// The stored vault mode: "server", "standalone" or absent (no choice yet). Read once on first
// use; every writer stores the new mode and then invalidates this provider.
QCoro::Task<std::optional<QString>> readVaultMode(Ref &ref);

inline const FutureProvider<std::optional<QString>> vaultModeProvider{readVaultMode};

inline const QString kVaultModeServer = QStringLiteral("server");
inline const QString kVaultModeLocal = QStringLiteral("standalone");
