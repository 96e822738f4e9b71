#include "features/vault/presentation/list/row_change_plan.h"

#include "features/vault/presentation/list/item_list_model.h"

#include <QHash>

#include <vector>

namespace {

// Every range moves the rows behind it; many scattered ranges cost more than one replacement.
constexpr int kMaxRanges = 32;

// A row's identity across lists: an item by its id, a header by its folder.
using RowKey = std::pair<bool, QString>;

RowKey rowKey(const ListEntry &e)
{
    if (e.isHeader)
        return {true, e.folder ? e.folder->id : QString()};
    return {false, e.shell->id};
}

// Adds a row to the ranges, joining it to the last range when it follows it.
void addRow(QList<RowChangePlan::Range> &ranges, qsizetype row)
{
    if (!ranges.isEmpty() && ranges.last().first + ranges.last().second == row)
        ++ranges.last().second;
    else
        ranges.append({row, 1});
}

bool planInOrder(const QList<ListEntry> &current, const QList<ListEntry> &entries, RowChangePlan &plan)
{
    // Typing narrows or widens a search, and decryption changes rows in place: the rows that
    // both lists hold then keep their order, so only the rows that left are removed and the new
    // ones inserted. Repeated keys or a changed order leave it to planMiddle.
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
    QList<RowChangePlan::Range> removed;
    for (qsizetype i = 0; i < current.size(); ++i) {
        if (!kept[size_t(i)])
            addRow(removed, i);
    }
    for (qsizetype j = 0; j < entries.size(); ++j) {
        if (from[size_t(j)] < 0)
            addRow(plan.insertions, j);
        else if (!(current[from[size_t(j)]] == entries[j]))
            addRow(plan.changed, j);
    }
    if (removed.size() + plan.insertions.size() > kMaxRanges) {
        plan = {};
        return false;
    }
    plan.removals = QList<RowChangePlan::Range>(removed.crbegin(), removed.crend());
    return true;
}

void planMiddle(const QList<ListEntry> &current, const QList<ListEntry> &entries, RowChangePlan &plan)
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
    if (oldSize - prefix - suffix > 0)
        plan.removals.append({prefix, oldSize - prefix - suffix});
    if (newSize - prefix - suffix > 0)
        plan.insertions.append({prefix, newSize - prefix - suffix});
    for (qsizetype i = 0; i < prefix; ++i) {
        if (!(current[i] == entries[i]))
            addRow(plan.changed, i);
    }
    for (qsizetype i = newSize - suffix; i < newSize; ++i) {
        if (!(current[oldSize - newSize + i] == entries[i]))
            addRow(plan.changed, i);
    }
}

} // namespace

RowChangePlan planRowChange(const ItemListRows &from, const ItemListRows &to)
{
    const QList<ListEntry> current = from.entries();
    const QList<ListEntry> entries = to.entries();
    RowChangePlan plan;
    if (!planInOrder(current, entries, plan))
        planMiddle(current, entries, plan);
    return plan;
}

ChangingRows::ChangingRows(qsizetype oldSize) : m_size(oldSize)
{
    if (oldSize > 0)
        m_runs.append(Run{false, 0, oldSize});
}

std::pair<bool, qsizetype> ChangingRows::at(qsizetype row) const
{
    for (const Run &run : m_runs) {
        if (row < run.count)
            return {run.isNew, run.start + row};
        row -= run.count;
    }
    Q_ASSERT(false);
    return {false, -1};
}

qsizetype ChangingRows::splitAt(qsizetype row)
{
    qsizetype index = 0;
    for (; index < m_runs.size() && row > 0; ++index) {
        Run &run = m_runs[index];
        if (row < run.count) {
            const Run rest{run.isNew, run.start + row, run.count - row};
            run.count = row;
            m_runs.insert(index + 1, rest);
            return index + 1;
        }
        row -= run.count;
    }
    return index;
}

void ChangingRows::remove(qsizetype first, qsizetype count)
{
    const qsizetype begin = splitAt(first);
    const qsizetype end = splitAt(first + count);
    m_runs.remove(begin, end - begin);
    m_size -= count;
}

void ChangingRows::insertNew(qsizetype first, qsizetype count)
{
    m_runs.insert(splitAt(first), Run{true, first, count});
    m_size += count;
}
