#pragma once

#include "foundation/state/provider.h"

#include <QCoroTask>
#include <QString>

#include <optional>

class ProviderContainer;

// Which vault the application works with: the one a server keeps, or the one kept only on this
// device. The choice is made once (the mode picker) and changed by the local vault's switch and
// migration to a server.
enum class VaultMode { Server, Local };

// The mode as stored in the settings ("server", "standalone"), the texts existing installs keep.
QString vaultModeText(VaultMode mode);
// The stored text's mode; none for no text, and for any other text (the mode choice follows).
std::optional<VaultMode> vaultModeOf(const std::optional<QString> &text);

// The stored mode: none while no mode was chosen. Read once on first use; every writer stores the
// new mode and then reads it again (switchVaultMode, enterVaultMode).
QCoro::Task<std::optional<VaultMode>> readVaultMode(Ref &ref);

inline const FutureProvider<std::optional<VaultMode>> vaultModeProvider{readVaultMode};

// Stores `next` and enters it (enterVaultMode). A failure to store leaves the mode as it was.
// `container` outlives the task: it lives as long as the application.
QCoro::Task<> switchVaultMode(ProviderContainer &container, VaultMode next);

// After `next` was stored: the vault of the mode left is locked through its session, so that its
// keys leave memory with its screens (a local vault left for a server would otherwise stay open
// behind the server's), and the mode is read again, so that the store, the router and the
// settings follow.
void enterVaultMode(ProviderContainer &container, VaultMode next);

// After a reset erased the stored mode: a local vault, whose files are gone, reads the mode again
// (the mode choice follows); the server mode read at start-up stays (the server setup follows).
void readVaultModeAfterErasure(ProviderContainer &container);
