/*
 * Picks the root screen by testing the inputs in a fixed order: onboarding, vault mode, then
 * either the local vault or the server's configuration and sign-in. An early return leaves the
 * later inputs unread.
 */
#include "shell/route.h"

Route chooseRoute(const RouteInputs &in)
{
    switch (in.onboarding()) {
    case OnboardingInput::Loading: return Route::Spinner;
    case OnboardingInput::NotDone: return Route::Onboarding;
    case OnboardingInput::Done: break;
    }

    const VaultModeInput mode = in.vaultMode();
    if (mode == VaultModeInput::Loading)
        return Route::Spinner;
    if (mode == VaultModeInput::Local) {
        switch (in.standaloneVault()) {
        case LocalVaultInput::Loading: return Route::Spinner;
        case LocalVaultInput::Loaded: return Route::LocalVault;
        case LocalVaultInput::Other: return Route::LocalAuthGate;
        }
    }
    if (mode != VaultModeInput::Server)
        return Route::ModePicker;

    // Both are watched before either is tested.
    const ServerConfigInput config = in.serverConfig();
    const AuthInput auth = in.auth();
    // Loading wins over a settled partner: a wiped device still gets the spinner while the
    // configuration loads.
    if (config == ServerConfigInput::Loading || auth == AuthInput::Loading)
        return Route::Spinner;
    if (config == ServerConfigInput::NoUrl)
        return Route::ServerSetup;
    switch (auth) {
    case AuthInput::DeviceWiped: return Route::DeviceWiped;
    // The lock is read for a signed-in user alone.
    case AuthInput::Authenticated: return in.locked() ? Route::LockScreen : Route::Vault;
    case AuthInput::TwoFactorRequired: return Route::TwoFactor;
    default: return Route::Login;
    }
}
