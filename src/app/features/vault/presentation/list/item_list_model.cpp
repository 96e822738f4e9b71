#include "features/vault/presentation/list/item_list_model.h"

#include "features/vault/domain/folder_groups.h"

#include <QHash>
#include <QThreadPool>

#include <algorithm>
#include <utility>
#include <vector>

ItemListRows::ItemListRows(const VaultPageView &view, bool headerForOneGroup) : m_items(view.filteredShells)
{
    if (view.searchQuery.isEmpty())
        return;
    QHash<QString, VaultFolder> folders;
    for (const VaultFolder &f : view.folders)
        folders.insert(f.id, f);
    // A search over a large vault lists tens of thousands of hits: their groups come with them
    // when the search worked them out, and the hits are placed by counting, not gathered in a
    // list per group.
    const bool groupsGiven = view.filteredGroups && view.filteredGroups->shells.isSharedWith(m_items);
    const FolderGroups made = groupsGiven ? FolderGroups{} : folderGroupsOf(m_items);
    const FolderGroups &groups = groupsGiven ? *view.filteredGroups : made;
    const QStringList &order = groups.folderIds; // the folder id of each group
    const std::vector<int> &group = groups.groupOf;
    const std::vector<qsizetype> &sizes = groups.sizes;
    const qsizetype noFolder = groups.noFolder;
    constexpr int kNoFolder = FolderGroups::kNoFolder;
    if (!headerForOneGroup && order.size() + (noFolder == 0 ? 0 : 1) <= 1)
        return;
    // An unknown folder counts as the name "", so it sorts before every named folder.
    std::vector<int> sorted(size_t(order.size()));
    for (int g = 0; g < int(order.size()); ++g)
        sorted[size_t(g)] = g;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](int a, int b) { return folders.value(order.at(a)).name < folders.value(order.at(b)).name; });
    // Where the next item of each group goes; the items without folder come last.
    std::vector<qsizetype> next(sizes.size());
    qsizetype at = 0;
    m_order.resize(m_items.size() + order.size() + (noFolder == 0 ? 0 : 1));
    const auto header = [&](std::optional<VaultFolder> folder) {
        m_order[at] = -1 - int(m_headers.size());
        m_headers.append(ListEntry{true, std::move(folder), nullptr});
    };
    for (int g : sorted) {
        const auto it = folders.constFind(order.at(g));
        header(it == folders.constEnd() ? std::nullopt : std::optional(*it));
        next[size_t(g)] = at + 1;
        at += 1 + sizes[size_t(g)];
    }
    qsizetype nextNoFolder = at + 1;
    if (noFolder != 0)
        header(std::nullopt);
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        const int g = group[size_t(i)];
        qsizetype &slot = g == kNoFolder ? nextNoFolder : next[size_t(g)];
        m_order[slot++] = int(i);
    }
}

ListEntry ItemListRows::at(qsizetype row) const
{
    const qsizetype i = m_order.isEmpty() ? row : m_order.at(row);
    return i < 0 ? m_headers.at(-1 - i) : ListEntry{false, std::nullopt, &m_items.at(i)};
}

qsizetype ItemListRows::rowOf(const QString &id) const
{
    const auto it = std::find_if(m_items.cbegin(), m_items.cend(), [&](const VaultItemShell &s) { return s.id == id; });
    if (it == m_items.cend())
        return -1;
    const qsizetype item = it - m_items.cbegin();
    return m_order.isEmpty() ? item : m_order.indexOf(int(item));
}

QList<ListEntry> ItemListRows::entries() const
{
    QList<ListEntry> out;
    out.reserve(size());
    for (qsizetype row = 0; row < size(); ++row)
        out.append(at(row));
    return out;
}

ListRows listEntries(const VaultPageView &view, bool headerForOneGroup)
{
    const ItemListRows rows(view, headerForOneGroup);
    return ListRows{rows.items(), rows.entries()};
}

namespace {

constexpr int kMaxRanges = 32;

// A row's identity across lists: an item by its id, a header by its folder.
using RowKey = std::pair<bool, QString>;

RowKey rowKey(const ListEntry &e)
{
    if (e.isHeader)
        return {true, e.folder ? e.folder->id : QString()};
    return {false, e.shell->id};
}

} // namespace

void ItemListModel::setEntries(const ItemListRows &rows)
{
    // Nothing to keep of an empty list, nor of one that empties: no row-by-row comparing.
    if (m_rows.isEmpty() || rows.isEmpty()) {
        resetEntries(rows);
        return;
    }
    // Rows that stay are pointed at the new list too before the old one is let go. The rows
    // made for the last change serve this one: a list that decryption changes again and again
    // is made once per change, not twice.
    m_changing = m_made.size() == m_rows.size() ? std::move(m_made) : m_rows.entries();
    const QList<ListEntry> entries = rows.entries();
    if (!setEntriesInOrder(*m_changing, entries))
        replaceMiddle(*m_changing, entries);
    m_rows = rows;
    m_made = entries;
    m_changing.reset();
}

void ItemListModel::resetEntries(const ItemListRows &rows)
{
    beginResetModel();
    ItemListRows old = std::exchange(m_rows, rows);
    QList<ListEntry> made = std::exchange(m_made, {});
    endResetModel();
    // The list is often the last holder of the items it showed: tens of thousands of them are
    // let go on a worker rather than in the frame that shows the new list. The items' texts are
    // shared with the vault's lists through counters that any thread may drop.
    if (old.size() >= kReleaseElsewhereFrom) {
        QThreadPool::globalInstance()->start([old = std::move(old), made = std::move(made)]() mutable {
            made = {};
            old = ItemListRows();
        });
    }
}

bool ItemListModel::setEntriesInOrder(QList<ListEntry> &current, const QList<ListEntry> &entries)
{
    // Typing narrows or widens a search, and decryption changes rows in place: the rows that
    // both lists hold then keep their order, so only the rows that left are removed and the new
    // ones inserted. Repeated keys or a changed order leave it to replaceMiddle.
    // Rows going from the flat list to the folder groups of a search, or back, change their
    // order; that is known without comparing every row.
    const auto grouped = [](const QList<ListEntry> &list) { return !list.isEmpty() && list.first().isHeader; };
    if (grouped(current) != grouped(entries) && !current.isEmpty() && !entries.isEmpty())
        return false;
    QHash<RowKey, qsizetype> oldRows;
    oldRows.reserve(current.size());
    for (qsizetype i = 0; i < current.size(); ++i) {
        if (oldRows.contains(rowKey(current[i])))
            return false;
        oldRows.insert(rowKey(current[i]), i);
    }
    std::vector<qsizetype> from(size_t(entries.size()), -1); // old row of each new row
    std::vector<bool> kept(size_t(current.size()), false);
    qsizetype last = -1;
    for (qsizetype j = 0; j < entries.size(); ++j) {
        const auto it = oldRows.constFind(rowKey(entries[j]));
        if (it == oldRows.cend())
            continue;
        if (*it <= last)
            return false;
        last = *it;
        from[size_t(j)] = *it;
        kept[size_t(*it)] = true;
    }
    // Every range moves the rows behind it; many scattered ranges cost more than one replacement.
    int ranges = 0;
    for (size_t i = 0; i < kept.size(); ++i)
        ranges += !kept[i] && (i == 0 || kept[i - 1]);
    for (size_t j = 0; j < from.size(); ++j)
        ranges += from[j] < 0 && (j == 0 || from[j - 1] >= 0);
    if (ranges > kMaxRanges)
        return false;

    for (qsizetype end = current.size() - 1; end >= 0;) {
        if (kept[size_t(end)]) {
            --end;
            continue;
        }
        qsizetype start = end;
        while (start > 0 && !kept[size_t(start - 1)])
            --start;
        beginRemoveRows({}, int(start), int(end));
        current.remove(start, end - start + 1);
        endRemoveRows();
        end = start - 1;
    }
    for (qsizetype j = 0; j < entries.size();) {
        if (from[size_t(j)] >= 0) {
            const bool changed = !(current[j] == entries[j]);
            current[j] = entries[j];
            if (changed)
                Q_EMIT dataChanged(index(int(j)), index(int(j)));
            ++j;
            continue;
        }
        qsizetype end = j;
        while (end + 1 < entries.size() && from[size_t(end + 1)] < 0)
            ++end;
        beginInsertRows({}, int(j), int(end));
        current.insert(j, end - j + 1, ListEntry{});
        std::copy(entries.begin() + j, entries.begin() + end + 1, current.begin() + j);
        endInsertRows();
        j = end + 1;
    }
    return true;
}

void ItemListModel::replaceMiddle(QList<ListEntry> &current, const QList<ListEntry> &entries)
{
    const qsizetype oldSize = current.size();
    const qsizetype newSize = entries.size();
    // Keep the rows the two lists share at their start and end; only the middle is replaced.
    qsizetype prefix = 0;
    while (prefix < oldSize && prefix < newSize && rowKey(current[prefix]) == rowKey(entries[prefix]))
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < oldSize - prefix && suffix < newSize - prefix
           && rowKey(current[oldSize - 1 - suffix]) == rowKey(entries[newSize - 1 - suffix]))
        ++suffix;
    QList<qsizetype> changed;
    for (qsizetype i = 0; i < prefix; ++i) {
        if (!(current[i] == entries[i]))
            changed << i;
        current[i] = entries[i];
    }
    const qsizetype removed = oldSize - prefix - suffix;
    const qsizetype inserted = newSize - prefix - suffix;
    if (removed > 0) {
        beginRemoveRows({}, int(prefix), int(prefix + removed - 1));
        current.remove(prefix, removed);
        endRemoveRows();
    }
    if (inserted > 0) {
        beginInsertRows({}, int(prefix), int(prefix + inserted - 1));
        current.insert(prefix, inserted, ListEntry{});
        std::copy(entries.begin() + prefix, entries.begin() + prefix + inserted, current.begin() + prefix);
        endInsertRows();
    }
    for (qsizetype i = newSize - suffix; i < newSize; ++i) {
        if (!(current[i] == entries[i]))
            changed << i;
        current[i] = entries[i];
    }
    for (qsizetype i : changed) {
        const QModelIndex idx = index(int(i));
        Q_EMIT dataChanged(idx, idx);
    }
}

void ItemListModel::setPresentation(bool compact, bool multiSelect, const std::optional<QString> &selectedId,
                                    const QStringList &checkedIds)
{
    const QSet<QString> checked(checkedIds.begin(), checkedIds.end());
    if (compact == m_compact && multiSelect == m_multiSelect && selectedId == m_selectedId && checked == m_checked)
        return;
    const bool relayout = compact != m_compact;
    m_compact = compact;
    m_multiSelect = multiSelect;
    m_selectedId = selectedId;
    m_checked = checked;
    if (rowCount() == 0)
        return;
    if (relayout)
        Q_EMIT layoutChanged(); // row heights change with the compact form
    else
        Q_EMIT dataChanged(index(0), index(rowCount() - 1));
}

bool ItemListModel::isSelected(const ListEntry &e) const
{
    return !e.isHeader && !m_multiSelect && m_selectedId == e.shell->id;
}

int ItemListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_changing ? m_changing->size() : m_rows.size());
}

QVariant ItemListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const ListEntry e = entry(index.row());
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        if (e.isHeader)
            return e.folder ? e.folder->name : noFolderText;
        // The star is read with the name, as it is seen on the row.
        if (role == Qt::AccessibleTextRole && e.shell->favorite && !favoriteText.isEmpty())
            return e.shell->name + QStringLiteral(", ") + favoriteText;
        return e.shell->name;
    }
    if (role == Qt::AccessibleDescriptionRole)
        return e.isHeader ? QVariant() : QVariant(secondLine(e, m_compact).value_or(QString()));
    if (role == Qt::UserRole)
        return e.isHeader ? QVariant() : QVariant(e.shell->id);
    if (role == SelectedRole)
        return e.isHeader ? QVariant() : QVariant(m_multiSelect ? isChecked(e) : isSelected(e));
    return {};
}

std::optional<QString> ItemListModel::secondLine(const ListEntry &e, bool compact)
{
    if (compact || e.isHeader || e.shell->type != CipherType::Login || !e.shell->firstUri)
        return std::nullopt;
    return e.shell->firstUri;
}
