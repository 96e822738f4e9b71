#pragma once

#include "features/vault/presentation/list/row_change_plan.h"
#include "features/vault/domain/vault_page_view.h"

#include <qcoro/qcorotask.h>

#include <QAbstractListModel>
#include <QList>
#include <QSet>

#include <optional>

// One row of the item list: a folder header (only while searching) or an item.
struct ListEntry
{
    bool isHeader = false;
    // For a header: the folder, or none for the "No folder" header.
    std::optional<VaultFolder> folder;
    // For an item: its shell, held by the list the rows were made from.
    const VaultItemShell *shell = nullptr;

    bool operator==(const ListEntry &other) const
    {
        return isHeader == other.isHeader && folder == other.folder
               && (shell == other.shell || (shell && other.shell && *shell == *other.shell));
    }
};

// The rows of the list for a view: the view's filtered items, grouped by folder while
// searching. The groups follow their folder names in plain character order; items whose folder
// is unknown come first under a "No folder" header of their own, the items without folder last.
// Without headerForOneGroup, hits that all fall in one group (always so in a vault without
// folders) are listed without a header.
// A row is made when it is asked for: a list of 100,000 items costs a shared copy, and a
// grouped one an index per row, so that a key or a first list costs the screen no pass over
// every item.
class ItemListRows
{
public:
    ItemListRows() = default;
    ItemListRows(const VaultPageView &view, bool headerForOneGroup);

    qsizetype size() const { return m_order.isEmpty() ? m_items.size() : m_order.size(); }
    bool isEmpty() const { return size() == 0; }
    bool isHeader(qsizetype row) const { return !m_order.isEmpty() && m_order.at(row) < 0; }
    ListEntry at(qsizetype row) const;
    // The row of the item with this id, or -1.
    qsizetype rowOf(const QString &id) const;
    // Every row at once, for comparing two lists row by row.
    QList<ListEntry> entries() const;
    // What the items' rows point into.
    const VaultShellList &items() const { return m_items; }

private:
    VaultShellList m_items;
    QList<ListEntry> m_headers;
    // Per row an index into m_items, or -1 - the index of its header; empty while every row is
    // an item in the order of m_items.
    QList<int> m_order;
};

// Every row made at once, with the list they point into.
struct ListRows
{
    VaultShellList source;
    QList<ListEntry> entries;
};
ListRows listEntries(const VaultPageView &view, bool headerForOneGroup = true);

class WorkerRunner;

// The list's rows. A new view replaces only the rows that changed, so that the decryption
// running behind the list never resets it. A long list is compared with the new one on a
// worker; the model then carries out the steps found, or, when its rows or the wanted ones
// changed meanwhile, compares again: only the newest list is shown.
class ItemListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    // The row's open item (or, while several are chosen, a chosen one), for assistive tools.
    static constexpr int SelectedRole = Qt::UserRole + 1;

    // What the header of the items without folder reads as, for assistive tools.
    QString noFolderText;
    // What the favourite star says to assistive tools.
    QString favoriteText;

    // The row's second line (a login's address) in the given form, or none.
    static std::optional<QString> secondLine(const ListEntry &e, bool compact);

    // Where a change of a list as long as those the vault searches on a worker is compared;
    // without one every list is compared here.
    void setWorkers(WorkerRunner *workers) { m_workers = workers; }
    void setEntries(const ItemListRows &rows);
    // All rows replaced at once, for a list that changed as a whole.
    void resetEntries(const ItemListRows &rows);
    // Whether a comparison on a worker has not come back yet.
    bool isPlanning() const { return m_planning; }
    // Row looks that do not change which rows exist.
    void setPresentation(bool compact, bool multiSelect, const std::optional<QString> &selectedId,
                         const QStringList &checkedIds);

    ListEntry entry(int row) const;
    bool isHeader(int row) const { return m_changing ? entry(row).isHeader : m_rows.isHeader(row); }
    bool compact() const { return m_compact; }
    bool multiSelect() const { return m_multiSelect; }
    bool isSelected(const ListEntry &e) const;
    bool isChecked(const ListEntry &e) const { return e.shell && m_checked.contains(e.shell->id); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    static constexpr qsizetype kReleaseElsewhereFrom = 1000;

    void applyPlan(const ItemListRows &rows, const RowChangePlan &plan);
    QCoro::Task<> planOnWorker();
    void releaseElsewhere(ItemListRows old);

    ItemListRows m_rows;
    quint64 m_rowsVersion = 0; // counts the changes of m_rows
    // The rows as they stand between the steps of a row-by-row change, and the new list that
    // the steps bring rows from.
    std::optional<ChangingRows> m_changing;
    ItemListRows m_next;
    WorkerRunner *m_workers = nullptr;
    // The newest list given while a long one is compared on a worker, and how many were given.
    std::optional<ItemListRows> m_wanted;
    quint64 m_wantedVersion = 0;
    bool m_planning = false;
    bool m_compact = false;
    bool m_multiSelect = false;
    std::optional<QString> m_selectedId;
    QSet<QString> m_checked;
};
