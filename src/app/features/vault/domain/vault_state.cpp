#include "features/vault/domain/vault_state.h"

#include <algorithm>

struct VaultStateLoaded::Derived
{
    std::optional<QList<VaultItemShell>> active;
    std::optional<QList<VaultItemShell>> trashed;
    std::optional<QList<VaultItemShell>> filtered;
    std::optional<QStringList> tags;
};

VaultStateLoaded::VaultStateLoaded(QList<VaultItemShell> shells, QList<VaultFolder> folders,
                                   QList<VaultCollection> collections, bool isOffline,
                                   int pendingWriteCount, ActiveVaultProfile activeProfile)
    : m_shells(std::move(shells))
    , m_folders(std::move(folders))
    , m_collections(std::move(collections))
    , m_isOffline(isOffline)
    , m_pendingWriteCount(pendingWriteCount)
    , m_activeProfile(std::move(activeProfile))
    , m_derived(std::make_shared<Derived>())
{
}

VaultStateLoaded VaultStateLoaded::copyWith(const Changes &c) const
{
    VaultStateLoaded copy = *this;
    if (c.shells)
        copy.m_shells = *c.shells;
    if (c.fullItems) {
        copy.m_fullItems = *c.fullItems;
        if (c.fullItemOrder) {
            copy.m_fullItemOrder = *c.fullItemOrder;
        } else {
            // Keep the known order; ids new to the map go last.
            QStringList order;
            for (const QString &id : std::as_const(m_fullItemOrder))
                if (copy.m_fullItems.contains(id))
                    order.append(id);
            const QSet<QString> known(order.cbegin(), order.cend());
            for (auto it = copy.m_fullItems.cbegin(); it != copy.m_fullItems.cend(); ++it)
                if (!known.contains(it.key()))
                    order.append(it.key());
            copy.m_fullItemOrder = order;
        }
    }
    if (c.decryptProgress)
        copy.m_decryptProgress = *c.decryptProgress;
    if (c.folders)
        copy.m_folders = *c.folders;
    if (c.collections)
        copy.m_collections = *c.collections;
    if (c.searchQuery)
        copy.m_searchQuery = *c.searchQuery;
    if (c.typeFilter)
        copy.m_typeFilter = c.typeFilter();
    if (c.selectedFolderId)
        copy.m_selectedFolderId = c.selectedFolderId();
    if (c.selectedCollectionId)
        copy.m_selectedCollectionId = c.selectedCollectionId();
    if (c.selectedTags)
        copy.m_selectedTags = *c.selectedTags;
    if (c.selectedItemId)
        copy.m_selectedItemId = c.selectedItemId();
    if (c.isSaving)
        copy.m_isSaving = *c.isSaving;
    if (c.pendingWriteCount)
        copy.m_pendingWriteCount = *c.pendingWriteCount;
    if (c.showTrash)
        copy.m_showTrash = *c.showTrash;
    if (c.bulkSelectedIds)
        copy.m_bulkSelectedIds = *c.bulkSelectedIds;
    if (c.activeProfile)
        copy.m_activeProfile = c.activeProfile();
    copy.m_derived = std::make_shared<Derived>();
    return copy;
}

VaultStateLoaded VaultStateLoaded::withFullItem(const VaultItem &item) const
{
    QHash<QString, VaultItem> items = m_fullItems;
    QStringList order = m_fullItemOrder;
    if (!items.contains(item.id))
        order.append(item.id);
    items.insert(item.id, item);
    return copyWith({.fullItems = items, .fullItemOrder = order});
}

VaultStateLoaded VaultStateLoaded::withItemsChanged(
    const QSet<QString> &ids,
    const std::function<std::optional<VaultItemShell>(const VaultItemShell &)> &shell,
    const std::function<std::optional<VaultItem>(const VaultItem &)> &item, Changes more) const
{
    QList<VaultItemShell> shells;
    shells.reserve(m_shells.size());
    for (const VaultItemShell &s : m_shells) {
        if (!ids.contains(s.id))
            shells.append(s);
        else if (auto changed = shell(s))
            shells.append(*changed);
    }
    QHash<QString, VaultItem> items = m_fullItems;
    for (const QString &id : ids) {
        const auto it = items.find(id);
        if (it == items.end())
            continue;
        if (auto changed = item(*it))
            *it = *changed;
        else
            items.erase(it);
    }
    more.shells = shells;
    more.fullItems = items;
    return copyWith(more);
}

const QList<VaultItemShell> &VaultStateLoaded::activeShells() const
{
    if (!m_derived->active) {
        QList<VaultItemShell> list;
        for (const VaultItemShell &s : m_shells)
            if (!s.deletedDate)
                list.append(s);
        m_derived->active = list;
    }
    return *m_derived->active;
}

const QList<VaultItemShell> &VaultStateLoaded::trashedShells() const
{
    if (!m_derived->trashed) {
        QList<VaultItemShell> list;
        for (const VaultItemShell &s : m_shells)
            if (s.deletedDate)
                list.append(s);
        m_derived->trashed = list;
    }
    return *m_derived->trashed;
}

const QList<VaultItemShell> &VaultStateLoaded::filteredShells() const
{
    if (!m_derived->filtered)
        m_derived->filtered = computeFilteredShells();
    return *m_derived->filtered;
}

const QStringList &VaultStateLoaded::allTags() const
{
    if (!m_derived->tags) {
        QSet<QString> tags;
        for (const VaultItemShell &s : activeShells())
            for (const QString &tag : s.tags)
                tags.insert(tag);
        QStringList list(tags.cbegin(), tags.cend());
        std::sort(list.begin(), list.end());
        m_derived->tags = list;
    }
    return *m_derived->tags;
}

QList<VaultItem> VaultStateLoaded::items() const
{
    QList<VaultItem> list;
    list.reserve(m_fullItemOrder.size());
    for (const QString &id : m_fullItemOrder)
        list.append(m_fullItems.value(id));
    return list;
}

std::optional<VaultItem> VaultStateLoaded::selectedItem() const
{
    if (!m_selectedItemId)
        return std::nullopt;
    const auto it = m_fullItems.constFind(*m_selectedItemId);
    if (it == m_fullItems.cend())
        return std::nullopt;
    return *it;
}

bool VaultStateLoaded::isDecryptingSelected() const
{
    return m_selectedItemId && !m_fullItems.contains(*m_selectedItemId);
}

int VaultStateLoaded::countByType(CipherType type) const
{
    const auto &active = activeShells();
    return int(std::count_if(active.cbegin(), active.cend(),
                             [type](const VaultItemShell &s) { return s.type == type; }));
}

bool VaultStateLoaded::matchesActiveProfile(const VaultItemShell &shell) const
{
    if (!m_activeProfile)
        return true;
    if (shell.organizationId)
        return m_activeProfile->includeOrgs;
    if (shell.folderId && !shell.folderId->isEmpty())
        return m_activeProfile->folderIds.contains(*shell.folderId);
    return m_activeProfile->includeNoFolder;
}

namespace {

void sortByLowerName(QList<VaultItemShell> &shells)
{
    // Lower-case each name once rather than at every comparison.
    std::vector<std::pair<QString, qsizetype>> keys;
    keys.reserve(shells.size());
    for (qsizetype i = 0; i < shells.size(); ++i)
        keys.emplace_back(shells[i].name.toLower(), i);
    std::sort(keys.begin(), keys.end(),
              [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<VaultItemShell> sorted;
    sorted.reserve(shells.size());
    for (const auto &key : keys)
        sorted.append(std::move(shells[key.second]));
    shells = std::move(sorted);
}

bool matches(const std::optional<QString> &candidate, const QString &needle)
{
    return candidate && candidate->toLower().contains(needle);
}

} // namespace

QList<VaultItemShell> VaultStateLoaded::computeFilteredShells() const
{
    const QString needle = m_searchQuery.toLower();
    QList<VaultItemShell> result;

    if (m_showTrash) {
        for (const VaultItemShell &s : trashedShells())
            if (needle.isEmpty() || s.name.toLower().contains(needle))
                result.append(s);
        sortByLowerName(result);
        return result;
    }

    if (!needle.isEmpty()) {
        QHash<QString, QString> folderNames;
        for (const VaultFolder &f : m_folders)
            folderNames.insert(f.id, f.name.toLower());
        const auto found = [&](const VaultItemShell &s) {
            if (s.name.toLower().contains(needle))
                return true;
            const auto full = m_fullItems.constFind(s.id);
            if (full != m_fullItems.cend()) {
                if (full->type == CipherType::login && full->login) {
                    if (matches(full->login->username, needle))
                        return true;
                    for (const QString &uri : full->login->uris)
                        if (uri.toLower().contains(needle))
                            return true;
                }
                if (matches(full->notes, needle))
                    return true;
            } else if (matches(s.firstUri, needle)) {
                return true;
            }
            if (s.folderId) {
                const auto name = folderNames.constFind(*s.folderId);
                if (name != folderNames.cend() && name->contains(needle))
                    return true;
            }
            return false;
        };
        for (const VaultItemShell &s : activeShells())
            if (matchesActiveProfile(s) && found(s))
                result.append(s);
    } else {
        for (const VaultItemShell &s : activeShells()) {
            if (!matchesActiveProfile(s))
                continue;
            if (m_typeFilter && s.type != *m_typeFilter)
                continue;
            if (m_selectedFolderId) {
                if (m_selectedFolderId->isEmpty() ? (s.folderId && !s.folderId->isEmpty())
                                                  : s.folderId != m_selectedFolderId)
                    continue;
            }
            if (m_selectedCollectionId && !s.collectionIds.contains(*m_selectedCollectionId))
                continue;
            if (!m_selectedTags.isEmpty()
                && !std::all_of(m_selectedTags.cbegin(), m_selectedTags.cend(),
                                [&](const QString &tag) { return s.tags.contains(tag); }))
                continue;
            result.append(s);
        }
    }
    sortByLowerName(result);
    return result;
}
