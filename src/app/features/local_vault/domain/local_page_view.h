#pragma once

#include "features/local_vault/domain/local_vault_state.h"
#include "features/vault/domain/vault_page_view.h"

#include <vector>

// What the vault page shows of the local vault: made once per published state, so that the
// list sees unchanged rows as the same rows.
class LocalPageView
{
public:
    void publish(const LocalVaultState &state);
    const VaultPageView &view() const { return m_view; }
    // The items read so far, by id.
    const VaultItemMap &itemsById() const { return m_items; }

private:
    VaultPageView m_view;
    VaultItemMap m_items;
    QList<VaultItem> m_itemsFrom;
    std::vector<qsizetype> m_filteredFrom; // where the listed items stood in m_itemsFrom
};
