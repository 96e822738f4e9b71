/*
 * Shows one section of the sidebar model at its full height and turns mouse, keyboard and
 * assistive input into press and menu signals. The selection is output only: the owner sets it
 * through showChosen(), and input does not select a row directly. A selection made from outside is
 * therefore reported as a press and then replaced by the chosen row. The hovered and chosen rows
 * are held as persistent indexes, so they follow rows that shift and turn invalid when their row
 * is removed.
 */
#include "features/vault/presentation/sidebar/sidebar_tree_view.h"

#include "features/vault/presentation/sidebar/sidebar_row_delegate.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

SidebarTreeView::SidebarTreeView(QWidget *parent) : QTreeView(parent), m_delegate(new SidebarRowDelegate(this))
{
    setItemDelegate(m_delegate);
    setHeaderHidden(true);
    setRootIsDecorated(false);
    setIndentation(0); // the delegate indents by depth, where the chevron sits at the end
    setExpandsOnDoubleClick(false);
    setEditTriggers(NoEditTriggers);
    setSelectionMode(SingleSelection);
    setSelectionBehavior(SelectRows);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Without tracking, moves arrive only while a button is held and the hover would not follow
    // the pointer.
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    viewport()->setAutoFillBackground(false);
    // The height is fixed, so opening or closing a row has to set it again. Added or removed rows
    // emit neither signal; whoever changes the model calls fitHeight().
    connect(this, &QTreeView::expanded, this, &SidebarTreeView::fitHeight);
    connect(this, &QTreeView::collapsed, this, &SidebarTreeView::fitHeight);
}

void SidebarTreeView::showChosen(const QModelIndex &index)
{
    // Stored before the early return, because focusInEvent() and selectionChanged() rely on it
    // even when the selection already matches.
    m_chosen = index;
    if (selectionModel()->selectedIndexes() == (index.isValid() ? QModelIndexList{index} : QModelIndexList{}))
        return;
    // The flag keeps selectionChanged() from taking this change for a press.
    m_choosing = true;
    if (index.isValid())
        selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    else
        selectionModel()->clearSelection();
    m_choosing = false;
}

int SidebarTreeView::rowsHeight(const QModelIndex &parent) const
{
    if (!model())
        return 0;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    int height = 0;
    for (int row = 0; row < model()->rowCount(parent); ++row) {
        const QModelIndex child = model()->index(row, 0, parent);
        height += m_delegate->sizeHint(option, child).height();
        // Children count only under an open row: two top rows of 27, one of them open with three
        // closed children, make 5 * 27 = 135.
        if (isExpanded(child))
            height += rowsHeight(child);
    }
    return height;
}

void SidebarTreeView::fitHeight()
{
    setFixedHeight(rowsHeight(rootIndex()));
}

QSize SidebarTreeView::sizeHint() const
{
    return {QTreeView::sizeHint().width(), rowsHeight(rootIndex())};
}

void SidebarTreeView::drawRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The whole row is the delegate's: no branch area, and no item background of the style sheet.
    QStyleOptionViewItem opt = option;
    // The rectangle runs over the whole viewport width, the same one mouseReleaseEvent() uses to
    // find the menu button.
    opt.rect = QRect(0, option.rect.top(), viewport()->width(), option.rect.height());
    opt.state.setFlag(QStyle::State_Selected, selectionModel()->isSelected(index));
    opt.state.setFlag(QStyle::State_HasFocus, index == currentIndex());
    opt.state.setFlag(QStyle::State_MouseOver, index == m_hovered);
    opt.state.setFlag(QStyle::State_Open, isExpanded(index));
    m_delegate->paint(painter, opt, index);
}

// The view asks this for setCurrentIndex() too, so focusInEvent() can move to a row without
// selecting it.
QItemSelectionModel::SelectionFlags SidebarTreeView::selectionCommand(const QModelIndex &, const QEvent *) const
{
    // The selection shows the vault's choice; moving the focus or clicking changes it only
    // through the press and the choice that comes back.
    return QItemSelectionModel::NoUpdate;
}

void SidebarTreeView::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // A held key presses once. Its repeats are still accepted, so they do not travel on to the
        // parent.
        if (!event->isAutoRepeat() && currentIndex().isValid())
            Q_EMIT rowPressed(currentIndex());
        event->accept();
        return;
    default: QTreeView::keyPressEvent(event);
    }
}

void SidebarTreeView::mouseReleaseEvent(QMouseEvent *event)
{
    QTreeView::mouseReleaseEvent(event);
    const QPoint pos = event->position().toPoint();
    const QModelIndex index = indexAt(pos);
    // The pointer can be let go outside the view after a press inside it; that counts as nothing.
    if (!index.isValid() || !viewport()->rect().contains(pos))
        return;
    const QRect row = visualRect(index);
    const QRect fullRow(0, row.top(), viewport()->width(), row.height());
    if (event->button() == Qt::RightButton) {
        Q_EMIT menuRequested(index, event->globalPosition().toPoint());
    } else if (event->button() == Qt::LeftButton) {
        const QRect menu = m_delegate->menuRect(fullRow, index);
        if (menu.contains(pos))
            Q_EMIT menuRequested(index, viewport()->mapToGlobal(fullRow.topRight()));
        else
            Q_EMIT rowPressed(index);
    }
}

void SidebarTreeView::mouseMoveEvent(QMouseEvent *event)
{
    setHovered(indexAt(event->position().toPoint()));
    QTreeView::mouseMoveEvent(event);
}

bool SidebarTreeView::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::Leave)
        setHovered({});
    return QTreeView::viewportEvent(event);
}

void SidebarTreeView::setHovered(const QModelIndex &index)
{
    if (index == m_hovered)
        return;
    // The row left behind is copied before the member changes, since both rows need repainting:
    // one loses its menu button, the other gains it.
    const QModelIndex old = m_hovered;
    m_hovered = index;
    for (const QModelIndex &i : {old, index}) {
        if (i.isValid())
            viewport()->update(QRect(0, visualRect(i).top(), viewport()->width(), visualRect(i).height()));
    }
}

void SidebarTreeView::contextMenuEvent(QContextMenuEvent *event)
{
    // From the keyboard's menu key; the mouse's right button is handled on release.
    if (event->reason() == QContextMenuEvent::Keyboard && currentIndex().isValid()) {
        const QRect row = visualRect(currentIndex());
        Q_EMIT menuRequested(currentIndex(), viewport()->mapToGlobal(QPoint(viewport()->width(), row.top())));
    }
}

void SidebarTreeView::focusInEvent(QFocusEvent *event)
{
    // The keyboard starts on the chosen row, not on the first one.
    if (!currentIndex().isValid() && m_chosen.isValid())
        setCurrentIndex(m_chosen);
    // Comes last because the base class gives a view without a current row its first one.
    QTreeView::focusInEvent(event);
}

void SidebarTreeView::selectionChanged(const QItemSelection &selected, const QItemSelection &deselected)
{
    QTreeView::selectionChanged(selected, deselected);
    // Skips changes made by showChosen() and those that only deselect, as when a selected row is
    // removed.
    if (m_choosing || selected.isEmpty())
        return;
    // Selected from outside, by an assistive tool: that is a press; the shown choice then
    // follows the vault again.
    Q_EMIT rowPressed(selected.indexes().first());
    showChosen(m_chosen);
}
