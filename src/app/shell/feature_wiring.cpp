#include "shell/feature_wiring.h"

#include "features/auth/domain/remote_wipe_gate.h"
#include "features/devices/domain/device_erase_steps.h"
#include "features/devices/domain/devices_remote_wipe_gate.h"
#include "features/export/presentation/qt_export_save_dialog.h"
#include "features/import/presentation/qt_csv_file_source.h"
#include "features/import/presentation/qt_third_party_prompts.h"
#include "features/settings/domain/app_reset_steps.h"
#include "features/standalone/data/standalone_password_check.h"
#include "features/standalone/presentation/qt_backup_dialogs.h"
#include "features/tray/presentation/system_tray_icon.h"
#include "features/url_safety/presentation/url_safety_marks_adapter.h"
#include "features/vault/domain/vault_notifier_session.h"
#include "features/vault/presentation/detail/url_safety_marks.h"
#include "features/webauthn/presentation/passkey_pin_dialog.h"
#include "shell/erase_and_reset_steps.h"
#include "shell/session_lock.h"
#include "shell/vault_store_choice.h"

std::vector<Override> featureWiring()
{
    return {
        // Sign-in reaches the lock, the remote wipe and the vault above it.
        sessionLockProvider.overrideWith(makeLockNotifierSessionLock),
        remoteWipeGateProvider.overrideWith(
            [](Ref &ref) { return std::make_shared<DevicesRemoteWipeGate>(ref.container()); }),
        vaultSessionProvider.overrideWith(makeVaultNotifierSession),
        // The re-prompt reaches the local vault above it.
        localVaultPasswordCheckProvider.overrideWith(makeStandalonePasswordCheck),
        // One vault for the page, the editor, import, export, health and statistics: the local
        // vault's store in local mode, the server vault's otherwise.
        vaultStoreProvider.overrideWith(makeVaultStoreForMode),
        // The erasure of a remote wipe or a reset, and the reset around it, reach what the
        // features above them keep.
        deviceEraseStepsProvider.overrideWith(makeDeviceEraseSteps),
        appResetStepsProvider.overrideWith(makeAppResetSteps),
        // The item detail marks what the URL-safety report flags.
        urlSafetyMarksProvider.overrideWith(makeUrlSafetyMarks),
        // Services below the screens that open a window or a tray icon.
        exportSaveDialogProvider.overrideWith([](Ref &) { return std::make_shared<QtExportSaveDialog>(); }),
        csvFileSourceProvider.overrideWith([](Ref &) { return std::make_shared<QtCsvFileSource>(); }),
        thirdPartyPromptsProvider.overrideWith([](Ref &) { return makeQtThirdPartyPrompts(); }),
        standaloneBackupDialogsProvider.overrideWith([](Ref &) { return std::make_shared<QtBackupDialogs>(); }),
        passkeyPinPromptProvider.overrideWith([](Ref &) { return makePasskeyPinDialogPrompt(); }),
        trayServiceProvider.overrideWith(makeSystemTrayService),
    };
}
