#pragma once

#include <QList>

#include <utility>

class ItemListRows;

// What turns one list of rows into another, as row numbers only: the ranges that leave, the
// ranges that come and the rows that stay but look different. It holds no row, so a long list
// is compared on a worker and the model only carries the steps out.
struct RowChangePlan
{
    using Range = std::pair<qsizetype, qsizetype>; // first row, count

    // Rows of the old list, the last range first, so that each leaves the rows before it where
    // they were.
    QList<Range> removals;
    // Rows of the new list, the first range first: once the removals are done, each goes in at
    // its own row.
    QList<Range> insertions;
    // Rows of the new list that stayed but changed.
    QList<Range> changed;
};

// Rows that both lists hold keep their identity: when they keep their order, only the rows
// that left and came are named; else the rows shared at both ends are kept and the middle
// replaced.
RowChangePlan planRowChange(const ItemListRows &from, const ItemListRows &to);

// The rows as they stand between the steps of a plan: runs of old rows and of new rows, so
// that no step copies a row of a long list.
class ChangingRows
{
public:
    explicit ChangingRows(qsizetype oldSize);

    qsizetype size() const { return m_size; }
    // Whether the row is one of the new list's, and its row there or in the old list.
    std::pair<bool, qsizetype> at(qsizetype row) const;
    void remove(qsizetype first, qsizetype count);
    // The new list's rows from `first` on, placed at row `first`.
    void insertNew(qsizetype first, qsizetype count);

private:
    struct Run
    {
        bool isNew = false;
        qsizetype start = 0; // in its list
        qsizetype count = 0;
    };
    // Splits the run holding `row` so that one starts there; returns that run's index.
    qsizetype splitAt(qsizetype row);

    QList<Run> m_runs;
    qsizetype m_size = 0;
};
