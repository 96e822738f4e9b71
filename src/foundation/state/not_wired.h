#pragma once

#include "foundation/state/provider.h"

#include <stdexcept>
#include <string>

// The default factory of a provider whose implementation lives in a higher layer, which the
// application root supplies by an override. Reading it without that override is a wiring
// fault, so it fails at once and names the provider instead of handing out a stand-in.
template<typename T>
typename Provider<T>::Factory notWired(const char *providerName)
{
    return [providerName](Ref &) -> std::shared_ptr<T> {
        throw std::logic_error(std::string(providerName) + " is not wired: the application root overrides it");
    };
}
