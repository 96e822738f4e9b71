/*
 * Turns a page view into list rows and brings a Qt list model up to date with as few row changes
 * as it can. Without a search the rows are the filtered items as they come; with one they are
 * grouped under folder headers. setEntries() matches old and new rows by key, replaces the
 * differing middle and reports changed content in the rows it keeps. Selection, check marks and
 * the compact form are set separately and leave the rows themselves alone.
 */
#include "features/vault/presentation/item_list_model.h"

#include <QHash>

#include <algorithm>

// Identifies a row apart from its content, so a renamed item keeps its row and is updated in
// place. The prefixes keep an item and a folder with equal ids apart; headers without a folder
// share the key "h".
QString ListEntry::key() const
{
    if (!isHeader)
        return QLatin1String("i:") + shell.id;
    return folder ? QLatin1String("h:") + folder->id : QStringLiteral("h");
}

QList<ListEntry> listEntries(const VaultPageView &view)
{
    QList<ListEntry> out;
    if (view.searchQuery.isEmpty()) {
        out.reserve(view.filteredShells.size());
        for (const VaultItemShell &s : view.filteredShells)
            out.append(ListEntry{false, std::nullopt, s});
        return out;
    }
    QHash<QString, VaultFolder> folders;
    for (const VaultFolder &f : view.folders)
        folders.insert(f.id, f);
    QStringList order; // group keys in first-seen order
    QHash<QString, QList<VaultItemShell>> groups;
    QList<VaultItemShell> noFolder;
    for (const VaultItemShell &s : view.filteredShells) {
        // An empty folder id means the same as none.
        if (!s.folderId || s.folderId->isEmpty()) {
            noFolder.append(s);
            continue;
        }
        // A QHash has no order of its own, so the first sight of each folder is recorded here;
        // items inside a group keep the order of the view.
        if (!groups.contains(*s.folderId))
            order.append(*s.folderId);
        groups[*s.folderId].append(s);
    }
    // An unknown folder counts as the name "", so it sorts before every named folder.
    std::stable_sort(order.begin(), order.end(), [&](const QString &a, const QString &b) {
        return folders.value(a).name < folders.value(b).name;
    });
    const auto appendGroup = [&](std::optional<VaultFolder> folder, const QList<VaultItemShell> &items) {
        out.append(ListEntry{true, folder, {}});
        for (const VaultItemShell &s : items)
            out.append(ListEntry{false, std::nullopt, s});
    };
    for (const QString &id : order) {
        const auto it = folders.constFind(id);
        appendGroup(it == folders.constEnd() ? std::nullopt : std::optional(*it), groups.value(id));
    }
    if (!noFolder.isEmpty())
        appendGroup(std::nullopt, noFolder);
    return out;
}

// Example: from A B C D to A X D, prefix and suffix are both 1, so two rows are removed at row 1
// and one is inserted there. A and D keep their rows.
void ItemListModel::setEntries(const QList<ListEntry> &entries)
{
    const qsizetype oldSize = m_entries.size();
    const qsizetype newSize = entries.size();
    // Keep the rows the two lists share at their start and end; only the middle is replaced.
    qsizetype prefix = 0;
    while (prefix < oldSize && prefix < newSize && m_entries[prefix].key() == entries[prefix].key())
        ++prefix;
    qsizetype suffix = 0;
    // Limited to what the prefix left over, so that no row is counted twice. Going from A to A A,
    // the prefix takes the only old row and the suffix stays 0.
    while (suffix < oldSize - prefix && suffix < newSize - prefix
           && m_entries[oldSize - 1 - suffix].key() == entries[newSize - 1 - suffix].key())
        ++suffix;

    QList<qsizetype> changed;
    for (qsizetype i = 0; i < prefix; ++i) {
        if (!(m_entries[i] == entries[i]))
            changed << i;
    }
    const qsizetype removed = oldSize - prefix - suffix;
    const qsizetype inserted = newSize - prefix - suffix;
    // The model's begin calls take an inclusive last row, so an empty range must not reach them.
    if (removed > 0) {
        beginRemoveRows({}, int(prefix), int(prefix + removed - 1));
        m_entries.remove(prefix, removed);
        endRemoveRows();
    }
    if (inserted > 0) {
        beginInsertRows({}, int(prefix), int(prefix + inserted - 1));
        m_entries.insert(prefix, inserted, ListEntry{});
        std::copy(entries.begin() + prefix, entries.begin() + prefix + inserted, m_entries.begin() + prefix);
        endInsertRows();
    }
    // Checked only now because the list has its new size and the tail rows sit at the same index
    // in both lists.
    for (qsizetype i = newSize - suffix; i < newSize; ++i) {
        if (!(m_entries[i] == entries[i]))
            changed << i;
    }
    for (qsizetype i : changed) {
        // Stored before the signal, since views read the row back in response to it.
        m_entries[i] = entries[i];
        const QModelIndex idx = index(int(i));
        emit dataChanged(idx, idx);
    }
}

void ItemListModel::setPresentation(bool compact, bool multiSelect, const std::optional<QString> &selectedId,
                                    const QStringList &checkedIds)
{
    // Compared as sets, so the same ids in another order do not cause a repaint.
    const QSet<QString> checked(checkedIds.begin(), checkedIds.end());
    if (compact == m_compact && multiSelect == m_multiSelect && selectedId == m_selectedId && checked == m_checked)
        return;
    const bool relayout = compact != m_compact;
    m_compact = compact;
    m_multiSelect = multiSelect;
    m_selectedId = selectedId;
    m_checked = checked;
    // With no rows there is no valid index to report; the stored values apply to rows set later.
    if (m_entries.isEmpty())
        return;
    if (relayout)
        emit layoutChanged(); // row heights change with the compact form
    else
        emit dataChanged(index(0), index(int(m_entries.size() - 1)));
}

// While several items are being checked, no row counts as selected.
bool ItemListModel::isSelected(const ListEntry &e) const
{
    return !e.isHeader && !m_multiSelect && m_selectedId == e.shell.id;
}

int ItemListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat, so a row has no children of its own.
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant ItemListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    const ListEntry &e = m_entries.at(index.row());
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        if (e.isHeader)
            return e.folder ? e.folder->name : QString();
        return e.shell.name;
    }
    if (role == Qt::UserRole)
        return e.isHeader ? QVariant() : QVariant(e.shell.id);
    return {};
}
