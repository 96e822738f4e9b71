#include "features/vault/presentation/list/item_list_model.h"

#include "features/vault/domain/big_vault.h"
#include "features/vault/domain/folder_groups.h"

#include "core/error_reporter.h"
#include "foundation/worker/worker_runner.h"

#include <QHash>
#include <QPointer>

#include <algorithm>
#include <utility>
#include <vector>

ItemListRows::ItemListRows(const VaultPageView &view, bool headerForOneGroup) : m_items(view.filteredShells)
{
    if (view.filter.searchQuery.isEmpty())
        return;
    QHash<QString, VaultFolder> folders;
    for (const VaultFolder &f : view.contents.folders)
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

ListEntry ItemListModel::entry(int row) const
{
    if (!m_changing)
        return m_rows.at(row);
    const auto [isNew, at] = m_changing->at(row);
    return isNew ? m_next.at(at) : m_rows.at(at);
}

void ItemListModel::setEntries(const ItemListRows &rows)
{
    // Nothing to keep of an empty list, nor of one that empties: no row-by-row comparing.
    if (m_rows.isEmpty() || rows.isEmpty()) {
        resetEntries(rows);
        return;
    }
    ++m_wantedVersion;
    if (!m_workers || std::max(m_rows.size(), rows.size()) < kBigVaultFrom) {
        m_wanted.reset();
        applyPlan(rows, planRowChange(m_rows, rows));
        return;
    }
    m_wanted = rows;
    if (!m_planning) {
        m_planning = true;
        launchReported(planOnWorker(), QStringLiteral("list rows"));
    }
}

QCoro::Task<> ItemListModel::planOnWorker()
{
    QPointer<ItemListModel> self(this);
    while (self && m_wanted) {
        const quint64 rowsVersion = m_rowsVersion;
        const quint64 wantedVersion = m_wantedVersion;
        std::function<RowChangePlan()> job = [from = m_rows, to = *m_wanted] { return planRowChange(from, to); };
        QCoro::Task<RowChangePlan> planning = m_workers->run(std::move(job));
        const RowChangePlan plan = co_await planning;
        if (!self)
            co_return;
        // A list given meanwhile, or rows changed at once meanwhile, make this plan stale.
        if (m_wanted && m_rowsVersion == rowsVersion && m_wantedVersion == wantedVersion) {
            const ItemListRows rows = *std::exchange(m_wanted, std::nullopt);
            applyPlan(rows, plan);
        }
    }
    if (self)
        m_planning = false;
}

void ItemListModel::applyPlan(const ItemListRows &rows, const RowChangePlan &plan)
{
    // Rows that stay show what they showed until the steps are done; then those that changed
    // are announced.
    m_changing.emplace(m_rows.size());
    m_next = rows;
    for (const auto &[first, count] : plan.removals) {
        beginRemoveRows({}, int(first), int(first + count - 1));
        m_changing->remove(first, count);
        endRemoveRows();
    }
    for (const auto &[first, count] : plan.insertions) {
        beginInsertRows({}, int(first), int(first + count - 1));
        m_changing->insertNew(first, count);
        endInsertRows();
    }
    ItemListRows old = std::exchange(m_rows, rows);
    ++m_rowsVersion;
    m_changing.reset();
    m_next = ItemListRows();
    for (const auto &[first, count] : plan.changed)
        Q_EMIT dataChanged(index(int(first)), index(int(first + count - 1)));
    releaseElsewhere(std::move(old));
}

void ItemListModel::resetEntries(const ItemListRows &rows)
{
    m_wanted.reset();
    ++m_wantedVersion;
    beginResetModel();
    ItemListRows old = std::exchange(m_rows, rows);
    ++m_rowsVersion;
    endResetModel();
    releaseElsewhere(std::move(old));
}

void ItemListModel::releaseElsewhere(ItemListRows old)
{
    // The list is often the last holder of the items it showed: tens of thousands of them are
    // let go on a worker rather than in the frame that shows the new list. The items' texts are
    // shared with the vault's lists through counters that any thread may drop.
    static ThreadPoolWorkerRunner pool;
    if (old.size() >= kReleaseElsewhereFrom)
        pool.release(std::move(old));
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
