#include "features/server_vault/domain/server_vault_state.h"

#include <algorithm>

ServerVaultStateLoaded::ServerVaultStateLoaded(QList<VaultItemShell> shells, QList<VaultFolder> folders,
                                               QList<VaultCollection> collections, bool isOffline,
                                               int pendingWriteCount, ActiveVaultProfile activeProfile)
    : m_contents(std::make_shared<const VaultContents>(
        VaultContents{std::move(shells), {}, std::move(folders), std::move(collections)})),
      m_isOffline(isOffline), m_pendingWriteCount(pendingWriteCount), m_activeProfile(std::move(activeProfile)),
      m_search(std::make_shared<const VaultSearch>(m_contents, m_filter, m_activeProfile, nullptr))
{
}

ServerVaultStateLoaded ServerVaultStateLoaded::copyWith(const Changes &c) const
{
    ServerVaultStateLoaded copy = *this;
    if (c.shells || c.fullItems || c.folders || c.collections) {
        VaultContents contents = *m_contents;
        if (c.shells)
            contents.shells = *c.shells;
        if (c.fullItems)
            contents.fullItems = *c.fullItems;
        if (c.folders)
            contents.folders = *c.folders;
        if (c.collections)
            contents.collections = *c.collections;
        copy.m_contents = std::make_shared<const VaultContents>(std::move(contents));
    }
    if (c.decryptProgress)
        copy.m_decryptProgress = *c.decryptProgress;
    if (c.filter)
        copy.m_filter = *c.filter;
    if (c.searchQuery)
        copy.m_filter.searchQuery = *c.searchQuery;
    if (c.typeFilter)
        copy.m_filter.typeFilter = c.typeFilter();
    if (c.selectedFolderId)
        copy.m_filter.selectedFolderId = c.selectedFolderId();
    if (c.selectedCollectionId)
        copy.m_filter.selectedCollectionId = c.selectedCollectionId();
    if (c.selectedTags)
        copy.m_filter.selectedTags = *c.selectedTags;
    if (c.showTrash)
        copy.m_filter.showTrash = *c.showTrash;
    if (c.selectedItemId)
        copy.m_selection.selectedItemId = c.selectedItemId();
    if (c.bulkSelectedIds)
        copy.m_selection.bulkSelectedIds = *c.bulkSelectedIds;
    if (c.isSaving)
        copy.m_isSaving = *c.isSaving;
    if (c.pendingWriteCount)
        copy.m_pendingWriteCount = *c.pendingWriteCount;
    if (c.refusedWrites)
        copy.m_refusedWrites = *c.refusedWrites;
    if (c.activeProfile)
        copy.m_activeProfile = c.activeProfile();
    // The search reads these fields alone; a copy that changes none of them (progress,
    // selection, saving) keeps what it worked out, the filtered list above all.
    const bool derivedInputsChanged = c.shells || c.fullItems || c.folders || c.collections
                                      || (c.filter && *c.filter != m_filter) || c.searchQuery || c.typeFilter
                                      || c.selectedFolderId || c.selectedCollectionId || c.selectedTags || c.showTrash
                                      || c.activeProfile;
    if (derivedInputsChanged)
        copy.m_search = std::make_shared<const VaultSearch>(copy.m_contents, copy.m_filter, copy.m_activeProfile,
                                                            m_search.get());
    return copy;
}

ServerVaultStateLoaded ServerVaultStateLoaded::browsedAs(const VaultFilter &filter,
                                                         const VaultSelection &selection) const
{
    // One pass over the list for every id asked for, however many items are ticked.
    QSet<QString> found;
    if (selection.selectedItemId || !selection.bulkSelectedIds.isEmpty()) {
        QSet<QString> asked(selection.bulkSelectedIds.cbegin(), selection.bulkSelectedIds.cend());
        if (selection.selectedItemId)
            asked.insert(*selection.selectedItemId);
        for (const VaultItemShell &s : m_contents->shells)
            if (asked.contains(s.id))
                found.insert(s.id);
    }
    const auto listsItem = [&found](const QString &id) { return found.contains(id); };
    VaultFilter kept = filter;
    // "" is the items without a folder, which always exist.
    if (kept.selectedFolderId && !kept.selectedFolderId->isEmpty()
        && std::none_of(m_contents->folders.cbegin(), m_contents->folders.cend(),
                        [&kept](const VaultFolder &f) { return f.id == *kept.selectedFolderId; }))
        kept.selectedFolderId.reset();
    if (kept.selectedCollectionId
        && std::none_of(m_contents->collections.cbegin(), m_contents->collections.cend(),
                        [&kept](const VaultCollection &c) { return c.id == *kept.selectedCollectionId; }))
        kept.selectedCollectionId.reset();
    VaultSelection chosen = selection;
    if (chosen.selectedItemId && !listsItem(*chosen.selectedItemId))
        chosen.selectedItemId.reset();
    chosen.bulkSelectedIds.removeIf([&listsItem](const QString &id) { return !listsItem(id); });
    if (kept == m_filter && chosen == m_selection)
        return *this;
    return copyWith({.filter = kept,
                     .selectedItemId = [id = chosen.selectedItemId] { return id; },
                     .bulkSelectedIds = chosen.bulkSelectedIds});
}

ServerVaultStateLoaded ServerVaultStateLoaded::withFullItem(const VaultItem &item) const
{
    return withFullItems({item});
}

ServerVaultStateLoaded ServerVaultStateLoaded::withFullItems(const QList<VaultItem> &items) const
{
    QList<std::shared_ptr<const VaultItem>> shared;
    shared.reserve(items.size());
    for (const VaultItem &item : items)
        shared.append(std::make_shared<const VaultItem>(item));
    return withFullItems(shared);
}

ServerVaultStateLoaded ServerVaultStateLoaded::withFullItems(const QList<std::shared_ptr<const VaultItem>> &items) const
{
    PreparedItems prepared = prepareFullItems(items);
    prepared.run();
    return *withPreparedItems(prepared);
}

ServerVaultStateLoaded::PreparedItems ServerVaultStateLoaded::prepareFullItems(
    QList<std::shared_ptr<const VaultItem>> items, bool listedOnly) const
{
    return m_search->prepare(std::move(items), listedOnly);
}

std::optional<ServerVaultStateLoaded> ServerVaultStateLoaded::withPreparedItems(const PreparedItems &prepared) const
{
    const std::optional<VaultItemMap> map = m_search->preparedMap(prepared);
    if (!map)
        return std::nullopt;
    ServerVaultStateLoaded next = copyWith({.fullItems = *map});
    m_search->handOver(prepared, *next.m_search);
    return next;
}

ServerVaultStateLoaded::SearchJob ServerVaultStateLoaded::searchJob(const QString &query) const
{
    return copyWith({.searchQuery = query}).m_search->job(query);
}

std::optional<ServerVaultStateLoaded> ServerVaultStateLoaded::withSearchResult(const SearchJob &job) const
{
    ServerVaultStateLoaded next = copyWith({.searchQuery = job.query()});
    if (!next.m_search->takeResult(job))
        return std::nullopt;
    return next;
}

ServerVaultStateLoaded ServerVaultStateLoaded::withItemsChanged(
    const QSet<QString> &ids, const std::function<std::optional<VaultItemShell>(const VaultItemShell &)> &shell,
    const std::function<std::optional<VaultItem>(const VaultItem &)> &item, Changes more) const
{
    QList<VaultItemShell> shells;
    shells.reserve(m_contents->shells.size());
    for (const VaultItemShell &s : m_contents->shells) {
        if (!ids.contains(s.id))
            shells.append(s);
        else if (auto changed = shell(s))
            shells.append(*changed);
    }
    VaultItemMap items = m_contents->fullItems;
    for (const QString &id : ids) {
        const auto it = items.constFind(id);
        if (it == items.cend())
            continue;
        if (auto changed = item(*it))
            items.insert(id, *changed);
        else
            items.remove(id);
    }
    more.shells = shells;
    more.fullItems = items;
    return copyWith(more);
}

QList<VaultItem> ServerVaultStateLoaded::items() const
{
    const QStringList &order = fullItemOrder();
    QList<VaultItem> list;
    list.reserve(order.size());
    for (const QString &id : order)
        list.append(m_contents->fullItems.value(id));
    return list;
}

std::optional<VaultItem> ServerVaultStateLoaded::selectedItem() const
{
    if (!m_selection.selectedItemId)
        return std::nullopt;
    const auto it = m_contents->fullItems.constFind(*m_selection.selectedItemId);
    if (it == m_contents->fullItems.cend())
        return std::nullopt;
    return *it;
}

bool ServerVaultStateLoaded::isDecryptingSelected() const
{
    return m_selection.selectedItemId && !m_contents->fullItems.contains(*m_selection.selectedItemId);
}

int ServerVaultStateLoaded::countByType(CipherType type) const
{
    return m_search->shellCounts()->active(type);
}
