#pragma once

#include "core/widgets/svg_icon.h"

#include <QPixmap>
#include <QStyledItemDelegate>

// Draws the sidebar's rows as the rest of the sidebar looks: a glyph, the label and a count at
// the end; a folder indented by its depth, with its chevron, or its menu button under the mouse.
// The chosen row is the view's selected row.
class SidebarRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit SidebarRowDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

    // Where the menu button of a folder row sits; empty for rows without one.
    QRect menuRect(const QRect &row, const QModelIndex &index) const;
    static int depth(const QModelIndex &index);

    // Off where folders can be neither renamed nor deleted.
    bool menus = true;
    QString menuTooltip;

private:
    QPixmap icon(const QString &name, const QColor &color, int size, qreal dpr) const;

    mutable SvgIconCache m_icons;
};
