#pragma once

#include "features/vault/presentation/vault_page_backend.h"

#include <QAbstractListModel>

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

// The rows of the list for a view, pointing into the view's filtered items (kept in `source`):
// the filtered items, grouped by folder while searching. The groups follow their folder names in
// plain character order; items whose folder is unknown come first under a "No folder" header of
// their own, the items without folder last. Without headerForOneGroup, hits that all fall in one
// group (always so in a vault without folders) are listed without a header.
struct ListRows
{
    QList<VaultItemShell> source;
    QList<ListEntry> entries;
};
ListRows listEntries(const VaultPageView &view, bool headerForOneGroup = true);

// The list's rows. A new view replaces only the rows that changed, so that the decryption
// running behind the list never resets it.
class ItemListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    // What the header of the items without folder reads as, for assistive tools.
    QString noFolderText;

    void setEntries(const ListRows &rows);
    // All rows replaced at once, for a list that changed as a whole.
    void resetEntries(const ListRows &rows);
    // Row looks that do not change which rows exist.
    void setPresentation(bool compact, bool multiSelect, const std::optional<QString> &selectedId,
                         const QStringList &checkedIds);

    const ListEntry &entry(int row) const { return m_entries.at(row); }
    bool compact() const { return m_compact; }
    bool multiSelect() const { return m_multiSelect; }
    bool isSelected(const ListEntry &e) const;
    bool isChecked(const ListEntry &e) const { return e.shell && m_checked.contains(e.shell->id); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    bool setEntriesInOrder(const QList<ListEntry> &entries);
    void replaceMiddle(const QList<ListEntry> &entries);

    QList<VaultItemShell> m_source; // what the items' rows point into
    QList<ListEntry> m_entries;
    bool m_compact = false;
    bool m_multiSelect = false;
    std::optional<QString> m_selectedId;
    QSet<QString> m_checked;
};
