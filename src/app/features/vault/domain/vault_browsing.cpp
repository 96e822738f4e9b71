#include "features/vault/domain/vault_browsing.h"

std::optional<VaultBrowsing::Loaded> VaultBrowsing::loaded() const
{
    BrowsableVault *vault = m_vault ? m_vault() : nullptr;
    if (!vault)
        return std::nullopt;
    VaultPageView view = vault->pageView();
    if (!view.isLoaded())
        return std::nullopt;
    return Loaded{*vault, std::move(view)};
}

VaultPageView VaultBrowsing::view() const
{
    BrowsableVault *vault = m_vault ? m_vault() : nullptr;
    return vault ? vault->pageView() : VaultPageView();
}

void VaultBrowsing::setSearchQuery(const QString &query)
{
    // A vault still loading hears of it too: a search it still runs has nothing more to say.
    if (BrowsableVault *vault = m_vault ? m_vault() : nullptr)
        vault->search(query);
}

void VaultBrowsing::setTypeFilter(std::optional<CipherType> type)
{
    if (auto now = loaded()) {
        VaultFilter filter = now->view.filter;
        filter.typeFilter = type;
        filter.selectedFolderId.reset();
        filter.showTrash = false;
        now->vault.applyFilter(filter);
    }
}

void VaultBrowsing::setFolderFilter(std::optional<QString> id)
{
    if (auto now = loaded()) {
        VaultFilter filter = now->view.filter;
        filter.typeFilter.reset();
        filter.selectedFolderId = std::move(id);
        filter.selectedCollectionId.reset();
        filter.showTrash = false;
        now->vault.applyFilter(filter);
    }
}

void VaultBrowsing::setCollectionFilter(std::optional<QString> id)
{
    if (auto now = loaded(); now && now->vault.browsingFeatures().collections) {
        VaultFilter filter = now->view.filter;
        filter.typeFilter.reset();
        filter.selectedFolderId.reset();
        filter.selectedCollectionId = std::move(id);
        filter.showTrash = false;
        now->vault.applyFilter(filter);
    }
}

void VaultBrowsing::setTagFilter(QSet<QString> tags)
{
    if (auto now = loaded(); now && now->vault.browsingFeatures().tags) {
        VaultFilter filter = now->view.filter;
        filter.selectedTags = std::move(tags);
        now->vault.applyFilter(filter);
    }
}

void VaultBrowsing::setShowTrash(bool show)
{
    // The trash, and the way back from it, start with nothing chosen and no search.
    if (auto now = loaded(); now && now->vault.browsingFeatures().trash)
        now->vault.applyFilter(VaultFilter{.showTrash = show});
}

void VaultBrowsing::selectItem(std::optional<QString> id)
{
    if (auto now = loaded())
        now->vault.select(std::move(id));
}

void VaultBrowsing::toggleBulkSelection(const QString &id)
{
    if (auto now = loaded(); now && now->vault.browsingFeatures().bulkSelection) {
        QStringList ids = now->view.selection.bulkSelectedIds;
        if (!ids.removeOne(id))
            ids.append(id);
        now->vault.selectTogether(ids);
    }
}

void VaultBrowsing::clearBulkSelection()
{
    if (auto now = loaded(); now && now->vault.browsingFeatures().bulkSelection)
        now->vault.selectTogether({});
}

void VaultBrowsing::selectAllVisible()
{
    if (auto now = loaded(); now && now->vault.browsingFeatures().bulkSelection) {
        QStringList ids;
        ids.reserve(now->view.filteredShells.size());
        for (const VaultItemShell &s : std::as_const(now->view.filteredShells))
            ids.append(s.id);
        now->vault.selectTogether(ids);
    }
}
