#pragma once

#include <QPersistentModelIndex>
#include <QTreeView>

class SidebarRowDelegate;

// One section of the sidebar: as tall as its open rows (the sidebar scrolls as a whole), the
// chosen row shown as the selected one. A click, Space or Enter presses the row under it; the
// arrows only move the keyboard focus, and an assistive tool's selection presses the row too.
class SidebarTreeView : public QTreeView
{
    Q_OBJECT
public:
    explicit SidebarTreeView(QWidget *parent = nullptr);

    SidebarRowDelegate *rowDelegate() const { return m_delegate; }
    // Shows this row as the chosen one (none: no row), without pressing it.
    void showChosen(const QModelIndex &index);
    // Fits the height to the rows shown.
    void fitHeight();
    QSize sizeHint() const override;

Q_SIGNALS:
    void rowPressed(const QModelIndex &index);
    void menuRequested(const QModelIndex &index, const QPoint &globalPos);

protected:
    void drawRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex &index,
                                                         const QEvent *event = nullptr) const override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void selectionChanged(const QItemSelection &selected, const QItemSelection &deselected) override;

private:
    void setHovered(const QModelIndex &index);
    int rowsHeight(const QModelIndex &parent) const;

    SidebarRowDelegate *m_delegate;
    QPersistentModelIndex m_hovered;
    QPersistentModelIndex m_chosen;
    bool m_choosing = false;
};
