#pragma once

#include "features/vault/presentation/folder_tree.h"

#include <QStandardItemModel>

#include <optional>

// The sidebar's choices as one model: three sections at the top level (categories, folders,
// collections), each shown by its own view rooted at it. A count changes one row's data; only
// folders or collections that really change add, move or remove rows, so views keep their
// expansion, current row and persistent indexes while a vault decrypts.
class SidebarModel : public QStandardItemModel
{
    Q_OBJECT
public:
    enum Section { Categories, Folders, Collections };
    enum Kind { CategoryRow, NoFolderRow, FolderRow, CollectionRow };
    enum Role {
        KindRole = Qt::UserRole + 1,
        IconRole,         // glyph name
        CountRole,        // int; none: no count shown
        CategoryRole,     // index into vaultCategories()
        IdRole,           // folder or collection id; none on a node that only groups others
        PathRole,         // "Work/Servers"
        OrganizationRole, // a collection's organisation
    };

    explicit SidebarModel(QObject *parent = nullptr);

    QModelIndex section(Section section) const;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // The categories with their labels, in order; rows are reused, so a new language only
    // changes texts.
    struct Category
    {
        int index;
        QString icon;
        QString label;
    };
    void setCategories(const QList<Category> &categories);
    // Changes the row's data only when the count differs.
    void setCount(int categoryRow, std::optional<int> count);
    // The "No folder" row leads the folder section while shown.
    void setNoFolderRow(bool shown, const QString &label);
    // Brings the section's rows in line with the tree: rows keep their place where the path stays.
    void setTree(Section section, const QList<FolderNode> &nodes);

    // The row of the folder or collection with this id, or of the path; invalid when absent.
    QModelIndex findId(Section section, const QString &id) const;
    QModelIndex findPath(Section section, const QString &path) const;
    QModelIndex categoryIndex(int category) const;
    QModelIndex noFolderIndex() const;

private:
    void syncChildren(QStandardItem *parent, int offset, const QList<FolderNode> &nodes, Kind kind);
    QModelIndex find(const QModelIndex &parent, int role, const QString &value) const;
};
