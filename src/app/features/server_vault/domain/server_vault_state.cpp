/*
 * Builds each changed vault state as a copy that shares what did not change. The contents are
 * immutable and shared; a search object derived from them and the profile answers the views, and a
 * new one is given its predecessor. The searches of the last two filters are kept in a cache that
 * copies share and const methods change. Worker jobs are made from one state, run elsewhere and
 * offered to the state found later, which may turn them down.
 */
#include "features/server_vault/domain/server_vault_state.h"

#include <algorithm>

// The search is built from the members because the parameters have been moved from by then.
// Members are initialised in the order they are declared, so m_contents and m_activeProfile must
// stay declared before m_search.
ServerVaultStateLoaded::ServerVaultStateLoaded(QList<VaultItemShell> shells, QList<VaultFolder> folders,
                                               QList<VaultCollection> collections, bool isOffline,
                                               int pendingWriteCount, ActiveVaultProfile activeProfile)
    : m_contents(std::make_shared<const VaultContents>(
        VaultContents{std::move(shells), {}, std::move(folders), std::move(collections)})),
      m_isOffline(isOffline), m_pendingWriteCount(pendingWriteCount), m_activeProfile(std::move(activeProfile)),
      m_search(std::make_shared<const VaultSearch>(m_contents, VaultFilter(), m_activeProfile, nullptr))
{
}

ServerVaultStateLoaded ServerVaultStateLoaded::copyWith(const Changes &c) const
{
    ServerVaultStateLoaded copy = *this;
    // The old contents are const and may be held by other states, so they are copied and replaced,
    // and only when one of their four parts changes.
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
    if (c.isSaving)
        copy.m_isSaving = *c.isSaving;
    if (c.pendingWriteCount)
        copy.m_pendingWriteCount = *c.pendingWriteCount;
    if (c.refusedWrites)
        copy.m_refusedWrites = *c.refusedWrites;
    // A function instead of a value, so that setting an empty profile can be told from leaving the
    // profile alone.
    if (c.activeProfile)
        copy.m_activeProfile = c.activeProfile();
    // The search reads these fields alone; a copy that changes none of them (progress, saving)
    // keeps what it worked out, the list last asked for above all.
    const bool derivedInputsChanged = c.shells || c.fullItems || c.folders || c.collections || c.activeProfile;
    if (derivedInputsChanged) {
        copy.m_search = std::make_shared<const VaultSearch>(copy.m_contents, VaultFilter(), copy.m_activeProfile,
                                                            m_search.get());
        // A new cache, since the old one still belongs to the earlier state and its searches to
        // the earlier contents. Only the filter on screen is carried over; searchFor treats an
        // entry without a search as a miss and builds it when asked.
        copy.m_listed = std::make_shared<Listed>();
        copy.m_listed->recent[0].filter = listedFilter();
    }
    return copy;
}

// Keeps the two filters asked for last, newest first. Asking for A, B and A again gives [A], [B,
// A], [A, B]; asking for C then gives [C, A] and B is dropped. The empty filter is served by
// m_search and takes no place.
std::shared_ptr<const VaultSearch> ServerVaultStateLoaded::searchFor(const VaultFilter &filter) const
{
    if (filter == VaultFilter())
        return m_search;
    std::array<ListedSearch, 2> &recent = m_listed->recent;
    if (recent[0].search && recent[0].filter == filter)
        return recent[0].search;
    if (recent[1].search && recent[1].filter == filter) {
        std::swap(recent[0], recent[1]); // the last asked for is the filter on screen
        return recent[0].search;
    }
    recent[1] = std::move(recent[0]);
    recent[0] = {filter, std::make_shared<const VaultSearch>(m_contents, filter, m_activeProfile, m_search.get())};
    return recent[0].search;
}

// The results are not used here: the calls are made for what the searches keep, so that a later
// read finds it ready.
void ServerVaultStateLoaded::prepareViews(const VaultFilter &filter) const
{
    m_search->prepareViews();
    searchFor(filter)->filteredShells();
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
    // The same three steps a worker run is split into, done in one go on one state.
    PreparedItems prepared = prepareFullItems(items);
    prepared.run();
    return *withPreparedItems(prepared);
}

ServerVaultStateLoaded::PreparedItems ServerVaultStateLoaded::prepareFullItems(
    QList<std::shared_ptr<const VaultItem>> items, bool listedOnly) const
{
    return m_search->prepare(std::move(items), listedOnly);
}

// None when the current search does not accept the prepared items, for instance because they were
// made from a state since replaced; the caller then has to prepare them anew.
std::optional<ServerVaultStateLoaded> ServerVaultStateLoaded::withPreparedItems(const PreparedItems &prepared) const
{
    const std::optional<VaultItemMap> map = m_search->preparedMap(prepared);
    if (!map)
        return std::nullopt;
    ServerVaultStateLoaded next = copyWith({.fullItems = *map});
    // Comes after copyWith, which creates the search that receives the prepared work. The list on
    // screen is handed over in the same way, and searchFor puts its search into the new state's
    // cache.
    m_search->handOver(prepared, *next.m_search);
    if (const ListedSearch &shown = m_listed->recent[0]; shown.search)
        shown.search->handOverList(*next.searchFor(shown.filter));
    return next;
}

ServerVaultStateLoaded::SearchJob ServerVaultStateLoaded::searchJob(const VaultFilter &filter) const
{
    // This search is a temporary: only the job leaves, and withSearchResult builds another search
    // to take the result.
    return VaultSearch(m_contents, filter, m_activeProfile, m_search.get()).job(filter.searchQuery);
}

std::optional<ServerVaultStateLoaded> ServerVaultStateLoaded::withSearchResult(const VaultFilter &filter,
                                                                               const SearchJob &job) const
{
    auto search = std::make_shared<const VaultSearch>(m_contents, filter, m_activeProfile, m_search.get());
    if (!search->takeResult(job))
        return std::nullopt;
    ServerVaultStateLoaded next = *this;
    // The cache is replaced, not changed, because this state goes on using its own. With [B, A]
    // cached, a result for C gives [C, B].
    next.m_listed = std::make_shared<Listed>(Listed{{ListedSearch{filter, std::move(search)}, m_listed->recent[0]}});
    return next;
}

// A callback that returns none removes the entry. Shells keep their order, and an id that is not
// decrypted changes only its shell.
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
    // Overwrites what the caller set for these two in `more`; its other fields go into the same
    // copy, so the search is rebuilt once.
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

// Walks the shells one by one, so its cost grows with the vault.
bool ServerVaultStateLoaded::listsItem(const QString &id) const
{
    return std::any_of(m_contents->shells.cbegin(), m_contents->shells.cend(),
                       [&id](const VaultItemShell &s) { return s.id == id; });
}

// Counted by the unfiltered search, so the filter on screen has no effect on it.
int ServerVaultStateLoaded::countByType(CipherType type) const
{
    return m_search->shellCounts()->active(type);
}
