#pragma once

#include "features/standalone/domain/standalone_vault_state.h"
#include "features/vault/domain/vault_browsing.h"

#include <QPointer>

#include <vector>

class StandaloneVaultNotifier;

// The page's filter, selection and search over the local vault, kept in the local notifier's
// state. Its view is made once per published state (publish), so that the list sees unchanged
// rows as the same rows. The local vault has no trash, collections, tags or several selected
// items.
class LocalVaultBrowsing : public VaultBrowsing
{
public:
    explicit LocalVaultBrowsing(StandaloneVaultNotifier &notifier);

    void publish(const StandaloneVaultState &state);
    // The items read so far, by id.
    const VaultItemMap &itemsById() const { return m_items; }

    VaultPageView view() const override { return m_view; }
    void setSearchQuery(const QString &query) override;
    void setTypeFilter(std::optional<CipherType> type) override;
    void setFolderFilter(std::optional<QString> folderId) override;
    void selectItem(std::optional<QString> id) override;

private:
    QPointer<StandaloneVaultNotifier> m_notifier;
    VaultPageView m_view;
    VaultItemMap m_items;
    QList<VaultItem> m_itemsFrom;
    std::vector<qsizetype> m_filteredFrom; // where the listed items stood in m_itemsFrom
};
