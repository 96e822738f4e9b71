#pragma once

#include <functional>

// The application's root screens, chosen by the first-screen router.
enum class Route {
    Spinner,
    Onboarding,
    LocalVault,
    LocalAuthGate,
    ModePicker,
    ServerSetup,
    DeviceWiped,
    LockScreen,
    Vault,
    TwoFactor,
    Login,
};

// How an asynchronous input looks to the router: still loading, or settled (a failure counts as
// settled without a value).
enum class InputStatus { Loading, Settled };

enum class VaultModeInput { Loading, Server, Local, Other };
enum class LocalVaultInput { Loading, Loaded, Other };
enum class ServerConfigInput { Loading, NoUrl, HasUrl };
enum class AuthInput { Loading, DeviceWiped, Authenticated, TwoFactorRequired, Other };
enum class OnboardingInput { Loading, Done, NotDone };

// Each read is called only when the router's decision reaches that input, so the router
// watches (and starts) only the providers of the branch it takes.
struct RouteInputs
{
    std::function<OnboardingInput()> onboarding;
    std::function<VaultModeInput()> vaultMode;
    std::function<LocalVaultInput()> standaloneVault;
    std::function<ServerConfigInput()> serverConfig;
    std::function<AuthInput()> auth;
    std::function<bool()> locked;
};

Route chooseRoute(const RouteInputs &inputs);
