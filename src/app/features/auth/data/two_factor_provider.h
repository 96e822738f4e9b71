#pragma once

#include <QList>

#include <optional>

// The second factors a server may ask for, in this order.
enum class TwoFactorProvider { Authenticator, Email, Duo, YubiKey, WebAuthn };

// The number the server uses for the provider in "TwoFactorProviders" and "twoFactorProvider".
int twoFactorProviderWireNumber(TwoFactorProvider provider);
// The provider with that wire number; none for any other number (4, 5 and 6 included).
std::optional<TwoFactorProvider> twoFactorProviderFromValue(int value);
