#pragma once

#include "features/local_vault/domain/local_vault_state.h"
#include "features/vault/domain/vault_page_view.h"
#include "features/vault/domain/vault_search.h"

#include <memory>
#include <optional>

// What the vault page shows of the local vault: the contents made once per published state, so
// that the list sees unchanged rows as the same rows, and the list of the page's filter, which
// the vault search makes with the local vault's rules when the state or the filter changes.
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
    // The contents the searches run over: the same while the shells, items and folders are.
    std::shared_ptr<const VaultContents> m_contents;
    // A search: for which filter over which contents. Its caches serve the next one.
    struct Searched
    {
        std::shared_ptr<const VaultSearch> search;
        VaultFilter filter;
        std::shared_ptr<const VaultContents> contents;
    };
    // The whole list (what readers beside the page ask for) and the last list of another filter
    // (the page's) are kept apart, so that asking for one does not make the other again.
    mutable Searched m_whole;
    mutable Searched m_filtered;
};
