#pragma once

#include "features/vault/domain/vault_store.h"
#include "foundation/state/provider_container.h"

#include <memory>

// A browsing of the vault in use, as the vault page holds one, for tests without the page: made at
// the first call over the store the container gives, and made again when it gives another.
class PageBrowsing
{
public:
    VaultBrowsing &of(ProviderContainer &container)
    {
        VaultStore &store = container.read(vaultStoreProvider);
        if (!m_browsing || &m_browsing->store() != &store)
            m_browsing = std::make_unique<VaultBrowsing>(store.shared_from_this());
        return *m_browsing;
    }
    // Lets go of the store before its container ends.
    void reset() { m_browsing.reset(); }

private:
    std::unique_ptr<VaultBrowsing> m_browsing;
};
