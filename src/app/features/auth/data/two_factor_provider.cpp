/*
 * Maps the second factors to the server's numbers and back. The two switches must mirror each
 * other, since the numbers are not the enum positions: WebAuthn is fifth in the enum but 7 on the
 * wire.
 */
#include "features/auth/data/two_factor_provider.h"

int twoFactorProviderWireNumber(TwoFactorProvider provider)
{
    switch (provider) {
    case TwoFactorProvider::Authenticator: return 0;
    case TwoFactorProvider::Email: return 1;
    case TwoFactorProvider::Duo: return 2;
    case TwoFactorProvider::YubiKey: return 3;
    case TwoFactorProvider::WebAuthn: return 7;
    }
    // Reached only with a value outside the enum.
    return -1;
}

std::optional<TwoFactorProvider> twoFactorProviderFromValue(int value)
{
    switch (value) {
    case 0: return TwoFactorProvider::Authenticator;
    case 1: return TwoFactorProvider::Email;
    case 2: return TwoFactorProvider::Duo;
    case 3: return TwoFactorProvider::YubiKey;
    case 7: return TwoFactorProvider::WebAuthn;
    default: return std::nullopt;
    }
}
