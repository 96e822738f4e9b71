#include "features/local_vault/domain/local_items_by_id.h"

#include <algorithm>

VaultItemMap standaloneItemsById(const VaultItemMap &before, const QList<VaultItem> &from, const QList<VaultItem> &to)
{
    // Only the run between the unchanged front and the unchanged end is applied to a copy of the
    // map: an import or a page adds its items at one end of a list of 100,000, and hashing every
    // item again would cost a pass over the whole vault.
    const qsizetype shorter = std::min(from.size(), to.size());
    qsizetype front = 0;
    while (front < shorter && from.at(front) == to.at(front))
        ++front;
    qsizetype back = 0;
    while (back < shorter - front && from.at(from.size() - 1 - back) == to.at(to.size() - 1 - back))
        ++back;
    VaultItemMap items = before;
    for (qsizetype i = front; i < from.size() - back; ++i)
        items.remove(from.at(i).id);
    for (qsizetype i = front; i < to.size() - back; ++i)
        items.insert(to.at(i).id, to.at(i));
    return items;
}

VaultItemMap itemsByIdAfter(const std::optional<VaultItemMap> &before, const QList<VaultItem> &from,
                            const QList<VaultItem> &to)
{
    return before ? standaloneItemsById(*before, from, to) : standaloneItemsById({}, {}, to);
}

std::optional<VaultItemMap> readyItemsById(const LocalVaultLoaded &state)
{
    const VaultItemMap *ready = state.readyItemsById();
    return ready ? std::optional(*ready) : std::nullopt;
}
