/*
 * Keeps the sidebar's rows as a tree under three fixed section rows and updates them in place
 * instead of resetting. Categories are matched by position, folders and collections by their path,
 * and a value is written only where it differs, so views hear about real changes alone. Lookups
 * walk a section depth first and return an invalid index when nothing matches. The "No folder"
 * row, when present, is the first child of the folder section, and the tree update leaves it
 * there.
 */
#include "features/vault/presentation/sidebar/sidebar_model.h"

namespace {

QStandardItem *newItem(SidebarModel::Kind kind, const QString &icon)
{
    auto *item = new QStandardItem;
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setData(kind, SidebarModel::KindRole);
    item->setData(icon, SidebarModel::IconRole);
    return item;
}

// An equal value is not written, so no dataChanged reaches the views for it.
void setIfChanged(QStandardItem *item, const QVariant &value, int role)
{
    if (item->data(role) != value)
        item->setData(value, role);
}

// A missing value becomes an invalid QVariant, not an empty string; find() and the row delegate
// tell the two apart with isValid().
QVariant optionalString(const std::optional<QString> &value)
{
    return value ? QVariant(*value) : QVariant();
}

} // namespace

SidebarModel::SidebarModel(QObject *parent) : QStandardItemModel(parent)
{
    // One row for each Section value in the enum's order, so section() can use the value as the
    // row number. The rows carry no flags, so they can be neither selected nor focused.
    for (int i = 0; i < 3; ++i) {
        auto *section = new QStandardItem;
        section->setFlags(Qt::NoItemFlags);
        appendRow(section);
    }
}

QModelIndex SidebarModel::section(Section section) const
{
    return index(section, 0);
}

QVariant SidebarModel::data(const QModelIndex &index, int role) const
{
    if (role == Qt::AccessibleTextRole) {
        // What a row shows, the count included; a folder by its whole path, as its tooltip.
        const int kind = QStandardItemModel::data(index, KindRole).toInt();
        if (kind == FolderRow || kind == CollectionRow)
            return QStandardItemModel::data(index, PathRole);
        const QString label = QStandardItemModel::data(index, Qt::DisplayRole).toString();
        const QVariant count = QStandardItemModel::data(index, CountRole);
        return count.isValid() ? label + QStringLiteral(", ") + QString::number(count.toInt()) : label;
    }
    if (role == Qt::ToolTipRole && QStandardItemModel::data(index, PathRole).isValid())
        return QStandardItemModel::data(index, PathRole);
    return QStandardItemModel::data(index, role);
}

void SidebarModel::setCategories(const QList<Category> &categories)
{
    // Surplus rows go first; the loop then reuses what is left and appends where it runs out.
    // Going from five categories to four removes row 4 and rewrites rows 0 to 3 only where they
    // differ.
    QStandardItem *parent = item(Categories);
    if (parent->rowCount() > categories.size())
        parent->removeRows(categories.size(), parent->rowCount() - categories.size());
    for (int row = 0; row < categories.size(); ++row) {
        const Category &c = categories[row];
        if (row == parent->rowCount())
            parent->appendRow(newItem(CategoryRow, c.icon));
        QStandardItem *item = parent->child(row);
        setIfChanged(item, c.icon, IconRole);
        setIfChanged(item, c.index, CategoryRole);
        setIfChanged(item, c.label, Qt::DisplayRole);
    }
}

void SidebarModel::setCount(int categoryRow, std::optional<int> count)
{
    // An unknown row gives no item and is ignored. No count stores an invalid value, which makes
    // the delegate draw none.
    QStandardItem *item = this->item(Categories)->child(categoryRow);
    if (item)
        setIfChanged(item, count ? QVariant(*count) : QVariant(), CountRole);
}

void SidebarModel::setNoFolderRow(bool shown, const QString &label)
{
    QStandardItem *parent = item(Folders);
    const bool present = parent->rowCount() > 0 && parent->child(0)->data(KindRole).toInt() == NoFolderRow;
    if (shown && !present)
        parent->insertRow(0, newItem(NoFolderRow, QStringLiteral("folder")));
    else if (!shown && present)
        parent->removeRow(0);
    if (shown)
        setIfChanged(parent->child(0), label, Qt::DisplayRole);
}

void SidebarModel::setTree(Section section, const QList<FolderNode> &nodes)
{
    QStandardItem *parent = item(section);
    // Tree rows start at 1 behind a "No folder" row, otherwise at 0, so that row is neither
    // matched nor removed.
    const bool leading = section == Folders && parent->rowCount() > 0
                         && parent->child(0)->data(KindRole).toInt() == NoFolderRow;
    syncChildren(parent, leading ? 1 : 0, nodes, section == Collections ? CollectionRow : FolderRow);
}

void SidebarModel::syncChildren(QStandardItem *parent, int offset, const QList<FolderNode> &nodes, Kind kind)
{
    for (int i = 0; i < nodes.size(); ++i) {
        const FolderNode &node = nodes[i];
        const int row = offset + i;
        int found = -1;
        // Rows before this one are already settled, so the search starts here. With A, B, C shown
        // and A, C wanted, C is found at row 2 and put at row 1, giving A, C, B; the removal after
        // the loop then drops B.
        for (int r = row; r < parent->rowCount(); ++r) {
            if (parent->child(r)->data(PathRole).toString() == node.path) {
                found = r;
                break;
            }
        }
        if (found < 0) {
            QStandardItem *item = newItem(kind, QStringLiteral("folder"));
            item->setData(node.path, PathRole);
            parent->insertRow(row, item);
        } else if (found != row) {
            parent->insertRow(row, parent->takeRow(found));
        }
        QStandardItem *item = parent->child(row);
        setIfChanged(item, node.name, Qt::DisplayRole);
        setIfChanged(item, optionalString(node.id), IdRole);
        setIfChanged(item, optionalString(node.organizationId), OrganizationRole);
        syncChildren(item, 0, node.children, kind);
    }
    const int end = offset + int(nodes.size());
    if (parent->rowCount() > end)
        parent->removeRows(end, parent->rowCount() - end);
}

QModelIndex SidebarModel::find(const QModelIndex &parent, int role, const QString &value) const
{
    for (int row = 0; row < rowCount(parent); ++row) {
        const QModelIndex child = index(row, 0, parent);
        const QVariant data = child.data(role);
        // A grouping node has no id; without the validity test its missing id would read as an
        // empty string and match an empty search value.
        if (data.isValid() && data.toString() == value)
            return child;
        if (const QModelIndex inner = find(child, role, value); inner.isValid())
            return inner;
    }
    return {};
}

QModelIndex SidebarModel::findId(Section section, const QString &id) const
{
    return find(this->section(section), IdRole, id);
}

QModelIndex SidebarModel::findPath(Section section, const QString &path) const
{
    return find(this->section(section), PathRole, path);
}

QModelIndex SidebarModel::categoryIndex(int category) const
{
    const QModelIndex parent = section(Categories);
    for (int row = 0; row < rowCount(parent); ++row) {
        const QModelIndex child = index(row, 0, parent);
        // Compared by the stored category, not by row, since the two differ once a category is
        // left out.
        if (child.data(CategoryRole).toInt() == category)
            return child;
    }
    return {};
}

QModelIndex SidebarModel::noFolderIndex() const
{
    const QModelIndex child = index(0, 0, section(Folders));
    // In an empty section the child is invalid and its kind reads as 0, which is CategoryRow, so
    // the result is invalid as well.
    return child.data(KindRole).toInt() == NoFolderRow ? child : QModelIndex();
}
