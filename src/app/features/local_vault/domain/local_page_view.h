#pragma once

#include "features/local_vault/domain/local_vault_state.h"
#include "features/vault/domain/vault_page_view.h"

#include <optional>
#include <vector>

// What the vault page shows of the local vault: the contents made once per published state, so
// that the list sees unchanged rows as the same rows, and the list of the page's filter, made
// when the state or the filter changes.
class LocalPageView
{
public:
    void publish(const LocalVaultState &state);
    // The view with the list this filter lets through; the page's selection is not in it.
    VaultPageView view(const VaultFilter &filter) const;
    // The contents as published.
    const VaultContents &contents() const { return m_view.contents; }
    // The items read so far, by id.
    const VaultItemMap &itemsById() const { return m_items; }

private:
    VaultPageView m_view; // without its list
    std::optional<LocalVaultLoaded> m_loaded;
    VaultItemMap m_items;
    QList<VaultItem> m_itemsFrom;
    // The last list made: for which filter over which shells (and folders, whose names a search
    // finds), and where the listed items stood in them.
    mutable std::optional<VaultFilter> m_filteredFor;
    mutable QList<VaultItemShell> m_filteredShellsFrom;
    mutable QList<VaultFolder> m_filteredFoldersFrom;
    mutable std::vector<qsizetype> m_filteredFrom;
    mutable QList<VaultItemShell> m_filtered;
};
