#include "shell/feature_wiring.h"

#include "features/devices/domain/devices_wiring.h"
#include "features/export/presentation/export_dialogs_wiring.h"
#include "features/import/presentation/import_dialogs_wiring.h"
#include "features/local_vault/data/local_vault_wiring.h"
#include "features/local_vault/presentation/local_vault_dialogs_wiring.h"
#include "features/lock/domain/lock_wiring.h"
#include "features/server_vault/domain/vault_wiring.h"
#include "features/settings/presentation/erase_steps_wiring.h"
#include "features/tray/presentation/tray_wiring.h"
#include "features/url_safety/presentation/url_safety_wiring.h"
#include "features/vault_modes/data/vault_modes_wiring.h"
#include "features/webauthn/presentation/passkey_dialogs_wiring.h"
#include "shell/app_reset_wiring.h"

namespace {

std::vector<Override> joined(std::initializer_list<std::vector<Override>> pieces)
{
    std::vector<Override> all;
    for (const std::vector<Override> &piece : pieces)
        all.insert(all.end(), piece.begin(), piece.end());
    return all;
}

} // namespace

// Every seam is filled once, so the order changes no outcome; it follows the features from the
// sign-in up to the screens' windows.
std::vector<Override> featureWiring()
{
    return joined({
        // Sign-in reaches the lock, the remote wipe and the vault above it.
        lockWiring(),
        devicesWiring(),
        vaultWiring(),
        // One vault for the page, the editor, import, export, health and statistics: the local
        // vault's store in local mode, the server vault's otherwise.
        vaultModesWiring(),
        // The re-prompt reaches the local vault above it.
        localVaultWiring(),
        // The erasure of a remote wipe or a reset, and the reset around it, reach what the
        // features above them keep.
        eraseStepsWiring(),
        appResetWiring(),
        // The item detail marks what the URL-safety report flags.
        urlSafetyWiring(),
        // Services below the screens that open a window or a tray icon.
        exportDialogsWiring(),
        importDialogsWiring(),
        localVaultDialogsWiring(),
        passkeyDialogsWiring(),
        trayWiring(),
    });
}
