/*
 * Paints a sidebar row from the model's roles and answers where its menu button lies. Sizes come
 * from one set of measures per row kind, shared by painting, the size hint and the button's
 * rectangle, so what is drawn and what can be clicked agree. Painting works inwards from both
 * ends: the glyph fixes the label's left edge, the count, button or chevron its right edge, and
 * the label is cut to the room between. Selection, hover, focus and open state are read from the
 * option, so the view must set them.
 */
#include "features/vault/presentation/sidebar/sidebar_row_delegate.h"

#include "core/theme/app_theme.h"
#include "core/widgets/svg_icon.h"
#include "features/vault/presentation/sidebar/sidebar_model.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

namespace {

// The geometry of the rows the sidebar drew as widgets before: categories and "No folder" as
// one kind, tree rows a little tighter.
struct Metrics
{
    int left, vertical, spacing, glyph, right;
};

bool isTreeRow(const QModelIndex &index)
{
    const int kind = index.data(SidebarModel::KindRole).toInt();
    return kind == SidebarModel::FolderRow || kind == SidebarModel::CollectionRow;
}

Metrics metrics(const QModelIndex &index)
{
    // Each level moves a tree row 16 pixels in: a top folder starts at 12, one two levels below it
    // at 44.
    if (isTreeRow(index))
        return {12 + 16 * SidebarRowDelegate::depth(index), 5, 8, 17, 10};
    return {12, 6, 10, 18, 12};
}

constexpr int kMenuButton = 22;
constexpr int kChevron = 16;
constexpr int kNameWidth = 150; // a long folder name ends in "…" and shows whole in its tooltip

} // namespace

SidebarRowDelegate::SidebarRowDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

int SidebarRowDelegate::depth(const QModelIndex &index)
{
    // A top folder has only its section above it, which brings the count to 0; its subfolder gets
    // 1. The section itself would stay at -1 and is raised to 0.
    int depth = -1; // the section above the top rows does not count
    for (QModelIndex p = index.parent(); p.isValid(); p = p.parent())
        ++depth;
    return std::max(depth, 0);
}

QSize SidebarRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const Metrics m = metrics(index);
    // The taller of glyph and text decides: with a font 16 high a category is 18 + 2 * 6 = 30, a
    // tree row 17 + 2 * 5 = 27.
    return {option.rect.width(), std::max(m.glyph, option.fontMetrics.height()) + 2 * m.vertical};
}

QRect SidebarRowDelegate::menuRect(const QRect &row, const QModelIndex &index) const
{
    // A node that only groups others has no id to rename or delete, so it gets no button.
    if (!menus || !isTreeRow(index) || !index.data(SidebarModel::IdRole).isValid())
        return {};
    const Metrics m = metrics(index);
    // QRect::right() is the last pixel inside, hence the + 1: in a row from 0 to 239 the button
    // covers 208 to 229, leaving the right margin of 10.
    return {row.right() - m.right - kMenuButton + 1, row.center().y() - kMenuButton / 2, kMenuButton, kMenuButton};
}

QPixmap SidebarRowDelegate::icon(const QString &name, const QColor &color, int size, qreal dpr) const
{
    return m_icons.pixmap(name, color, size, dpr);
}

void SidebarRowDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QWidget *view = option.widget;
    const ColorScheme s = AppTheme::scheme();
    const qreal dpr = view ? view->devicePixelRatioF() : 1.0;
    const QRect r = option.rect;
    const bool selected = option.state & QStyle::State_Selected;
    const bool tree = isTreeRow(index);
    const Metrics m = metrics(index);

    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (selected) {
        QPainterPath path;
        path.addRoundedRect(QRectF(r).adjusted(6, 1, -6, -1), 10, 10);
        p->fillPath(path, AppTheme::selectedRowFill(s));
    }

    const QColor tint = selected ? s.primary : s.onSurfaceVariant;
    int x = r.left() + m.left;
    p->drawPixmap(x, r.center().y() - m.glyph / 2 + 1,
                  icon(index.data(SidebarModel::IconRole).toString(), tint, m.glyph, dpr));
    x += m.glyph + m.spacing;

    // The end of the row: a count, or a tree row's menu button (under the mouse) or chevron.
    int end = r.right() - m.right;
    const QVariant count = index.data(SidebarModel::CountRole);
    if (count.isValid()) {
        QFont small = option.font;
        small.setPixelSize(12);
        const QString text = QString::number(count.toInt());
        const QFontMetrics fm(small);
        const int width = fm.horizontalAdvance(text);
        p->setFont(small);
        p->setPen(s.onSurfaceVariant);
        p->drawText(QRect(end - width + 1, r.top(), width, r.height()), Qt::AlignRight | Qt::AlignVCenter, text);
        // In a category row from 0 to 239 the end is 227; a count 14 wide fills 214 to 227 and the
        // label must stop at 203.
        end -= width + m.spacing;
    } else if (tree) {
        const QRect menu = menuRect(r, index);
        if (!menu.isEmpty() && (option.state & QStyle::State_MouseOver)) {
            const int glyph = 18;
            p->drawPixmap(menu.center().x() - glyph / 2 + 1, menu.center().y() - glyph / 2 + 1,
                          icon(QStringLiteral("more-vert"), s.onSurfaceVariant, glyph, dpr));
            // The label ends before the button while it shows.
            end = menu.left() - m.spacing;
        } else if (index.model()->hasChildren(index)) {
            const bool open = option.state & QStyle::State_Open;
            p->drawPixmap(end - kChevron + 1, r.center().y() - kChevron / 2 + 1,
                          icon(open ? QStringLiteral("chevron-up") : QStringLiteral("chevron-down"), s.onSurfaceVariant,
                               kChevron, dpr));
            end -= kChevron + m.spacing;
        } else if (!menu.isEmpty()) {
            // A childless row keeps the button's place free even without the mouse, so its label
            // is not cut anew when the pointer enters.
            end = menu.left() - m.spacing;
        }
    }

    QFont font = option.font;
    font.setBold(selected);
    p->setFont(font);
    p->setPen(selected ? s.primary : s.onSurface);
    // Measured with the font in use, as the bold text of a selected row is wider and must be cut
    // earlier.
    const QFontMetrics fm(font);
    const int room = std::max(0, end - x);
    QString label = index.data(Qt::DisplayRole).toString();
    label = fm.elidedText(label, Qt::ElideRight, tree ? std::min(room, kNameWidth) : room);
    p->drawText(QRect(x, r.top(), room, r.height()), Qt::AlignLeft | Qt::AlignVCenter, label);

    // The view marks its current row even while focus is elsewhere, so the widget's own focus
    // decides. The ring lies one pixel further in than the selection fill, so its 2 pixel line
    // ends at the fill's edge.
    if ((option.state & QStyle::State_HasFocus) && view && view->hasFocus()) {
        QPainterPath ring;
        ring.addRoundedRect(QRectF(r).adjusted(7, 2, -7, -2), 10, 10);
        p->setPen(QPen(s.primary, 2));
        p->setBrush(Qt::NoBrush);
        p->drawPath(ring);
    }
    p->restore();
}

bool SidebarRowDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                   const QModelIndex &index)
{
    // Only the button has this tooltip; elsewhere the base class shows the row's own, which for a
    // folder is its path.
    if (event->type() == QEvent::ToolTip && menuRect(option.rect, index).contains(event->pos())) {
        QToolTip::showText(event->globalPos(), menuTooltip, view);
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}
