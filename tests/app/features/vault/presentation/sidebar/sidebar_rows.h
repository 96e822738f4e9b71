#pragma once

#include "features/vault/presentation/sidebar/sidebar_model.h"
#include "features/vault/presentation/sidebar/sidebar_tree_view.h"
#include "features/vault/presentation/sidebar/vault_sidebar.h"

#include <QItemSelectionModel>
#include <QTest>

// The sidebar's rows as a user meets them: a row counts as shown while every folder above it is
// open, is pressed with a click at its middle, and is chosen while its view selects it.
namespace SidebarRows {

inline QModelIndex category(VaultSidebar *sidebar, int category)
{
    return sidebar->model()->categoryIndex(category);
}

inline QString countText(const QModelIndex &row)
{
    const QVariant count = row.data(SidebarModel::CountRole);
    return count.isValid() ? QString::number(count.toInt()) : QString();
}

inline SidebarTreeView *viewOf(VaultSidebar *sidebar, const QModelIndex &row)
{
    QModelIndex top = row;
    while (top.parent().isValid())
        top = top.parent();
    return sidebar->sectionView(SidebarModel::Section(top.row()));
}

inline QModelIndex shown(VaultSidebar *sidebar, SidebarModel::Section section, const QString &path)
{
    const QModelIndex row = sidebar->model()->findPath(section, path);
    SidebarTreeView *view = sidebar->sectionView(section);
    for (QModelIndex p = row.parent(); p.isValid() && p != view->rootIndex(); p = p.parent()) {
        if (!view->isExpanded(p))
            return {};
    }
    return row;
}

inline bool isChosen(VaultSidebar *sidebar, const QModelIndex &row)
{
    return row.isValid() && viewOf(sidebar, row)->selectionModel()->isSelected(row);
}

inline void click(VaultSidebar *sidebar, const QModelIndex &row, Qt::MouseButton button = Qt::LeftButton)
{
    SidebarTreeView *view = viewOf(sidebar, row);
    QTest::mouseClick(view->viewport(), button, {}, view->visualRect(row).center());
}

} // namespace SidebarRows
