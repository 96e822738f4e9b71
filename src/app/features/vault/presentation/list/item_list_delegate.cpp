/*
 * Paints the rows of the item list and handles clicks and tooltips for the two quick-action
 * buttons drawn into them. These buttons are not widgets: two functions compute their rectangles
 * from the row, and painting, mouse handling and tooltips all call them with the same inset row,
 * so the active areas match what is drawn. An item row is painted from both ends, and the texts
 * get the width left between. Compact form, multi-select and selection are read from the model,
 * and a click leaves as a signal carrying the item's id.
 */
#include "features/vault/presentation/list/item_list_delegate.h"

#include "core/theme/app_theme.h"
#include "core/theme/signal_colors.h"
#include "core/theme/tone_colors.h"
#include "core/widgets/svg_icon.h"
#include "features/favicon/domain/favicon_url.h"
#include "features/favicon/presentation/favicon_images.h"
#include "features/vault/presentation/list/item_list_model.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <cmath>

namespace {

// Full row heights, before paint() takes 2 pixels off the top and bottom: a 60 pixel row is drawn
// 56 high.
constexpr int kHeaderHeight = 32;
constexpr int kRowHeight = 60;
constexpr int kCompactRowHeight = 40;
constexpr int kQuickSize = 24;

QString typeIcon(CipherType type)
{
    switch (type) {
    case CipherType::Login: return QStringLiteral("key");
    case CipherType::SecureNote: return QStringLiteral("note");
    case CipherType::Card: return QStringLiteral("card");
    case CipherType::Identity: return QStringLiteral("person");
    case CipherType::SshKey: return QStringLiteral("terminal");
    }
    // Reached only for a value outside the enumeration's cases. Leaving out a default label lets
    // compilers warn when a new type is not handled.
    return QStringLiteral("key");
}

QColor typeColor(CipherType type, const ColorScheme &s)
{
    switch (type) {
    case CipherType::Login: return s.primary;
    case CipherType::SecureNote: return s.secondary;
    case CipherType::Card: return s.tertiary.isValid() ? s.tertiary : s.secondary;
    case CipherType::Identity: return toneColor(Tone::Teal, s.dark);
    case CipherType::SshKey: return toneColor(Tone::Indigo, s.dark);
    }
    return s.primary;
}

} // namespace

ItemListDelegate::ItemListDelegate(ItemListModel *model, QObject *parent) : QStyledItemDelegate(parent), m_model(model)
{
}

// The header test must come first, as a header has no shell to look into.
bool ItemListDelegate::offersQuickOpen(const ListEntry &e, bool multiSelect)
{
    return !e.isHeader && !multiSelect && e.shell->type == CipherType::Login && e.shell->firstUri;
}

// One of the two values is enough for the button to be offered.
bool ItemListDelegate::offersQuickFill(const ListEntry &e, bool multiSelect)
{
    return !e.isHeader && !multiSelect && e.shell->type == CipherType::Login
           && (e.shell->hasPassword || e.shell->hasUsername);
}

// Expects the inset row, not the full option rectangle. An invalid result means the button is not
// there. For an option rectangle 300 wide at x 0, row.right() is 293; with a lock and a star the
// button's edge is 293 - 8 - 36 = 249, so it starts at x 225.
QRect ItemListDelegate::quickFillRect(const QRect &row, const ListEntry &e) const
{
    if (!quickActions || !offersQuickFill(e, m_model->multiSelect()))
        return {};
    int right = row.right() - 8;
    // Each mark that is present takes 18 pixels, under the same conditions and with the same step
    // as in paintTrailing(). Change both together, or the button lands on top of a mark.
    right -= (e.shell->reprompt == 1) * 18 + e.shell->favorite * 18 + bool(e.shell->organizationId) * 18;
    return QRect(right - kQuickSize, row.center().y() - kQuickSize / 2, kQuickSize, kQuickSize);
}

QRect ItemListDelegate::quickOpenRect(const QRect &row, const ListEntry &e) const
{
    if (!quickActions || !offersQuickOpen(e, m_model->multiSelect()))
        return {};
    // Sits 2 pixels left of the fill button, or takes that button's place when there is none. With
    // the fill button at x 225, this one runs from 199.
    QRect fill = quickFillRect(row, e);
    int right = fill.isValid() ? fill.left() - 2
                               : row.right() - 8 - (e.shell->reprompt == 1) * 18 - e.shell->favorite * 18
                                     - bool(e.shell->organizationId) * 18;
    return QRect(right - kQuickSize, row.center().y() - kQuickSize / 2, kQuickSize, kQuickSize);
}

QPixmap ItemListDelegate::icon(const QString &name, const QColor &color, int size, qreal dpr) const
{
    return m_icons.pixmap(name, color, size, dpr);
}

// A login with a URI shows its site icon once it is decoded, the type glyph until then.
void ItemListDelegate::paintAvatarIcon(QPainter *p, const ListEntry &e, const QRect &box, const QColor &tint,
                                       qreal dpr) const
{
    // The glyph at the end is the fallback for each failing step: no favicon source, another type,
    // no URI, no site for the URI, or an image that is not there yet.
    if (favicons && e.shell->type == CipherType::Login && e.shell->firstUri) {
        if (const std::optional<QString> site = faviconSiteFor(*e.shell->firstUri)) {
            // Asked for in device pixels, rounded up so the image is not too small: a 14 pixel box
            // at a ratio of 1.25 needs 17.5 and asks for 18.
            QImage image = favicons->icon(*site, int(std::ceil(box.width() * dpr)), true);
            if (!image.isNull()) {
                // Makes the painter treat the pixels as device pixels. Without it, a 36 pixel
                // image on a screen with ratio 2 would be drawn 36 wide instead of 18.
                image.setDevicePixelRatio(dpr);
                const QSizeF shown = image.deviceIndependentSize();
                // Centred at its own size, so an image smaller than the box is not stretched.
                p->drawImage(
                    QPointF(box.x() + (box.width() - shown.width()) / 2, box.y() + (box.height() - shown.height()) / 2),
                    image);
                return;
            }
        }
    }
    p->drawPixmap(box.topLeft(), icon(typeIcon(e.shell->type), tint, box.width(), dpr));
}

// The height depends on the compact form, which is why the model announces a layout change when
// that form is switched.
QSize ItemListDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    if (m_model->isHeader(index.row()))
        return QSize(200, kHeaderHeight);
    return QSize(200, m_model->compact() ? kCompactRowHeight : kRowHeight);
}

void ItemListDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const ListEntry &e = m_model->entry(index.row());
    const ColorScheme s = AppTheme::scheme();
    const qreal dpr = p->device() ? p->device()->devicePixelRatioF() : 1.0;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // editorEvent() and helpEvent() use this same inset; if one of them differed, clicks or
    // tooltips would miss the painted buttons.
    const QRect r = option.rect.adjusted(6, 2, -6, -2);
    if (e.isHeader) {
        paintHeader(p, option.font, e, r, s, dpr);
    } else {
        const bool hovered = option.state & QStyle::State_MouseOver;
        if (m_model->isSelected(e) || hovered) {
            const QColor bg = m_model->isSelected(e) ? AppTheme::selectedRowFill(s) : AppTheme::hoveredRowFill(s);
            QPainterPath path;
            path.addRoundedRect(r, 10, 10);
            p->fillPath(path, bg);
        }
        // Both calls return the x where their part ends, and the texts get the space between, less
        // a gap of 8.
        const int left = paintLeading(p, e, r, s, dpr);
        const int right = paintTrailing(p, e, r, s, dpr);
        paintTexts(p, option.font, e, QRect(left, r.top(), right - left - 8, r.height()), s);
    }
    p->restore();
}

void ItemListDelegate::paintHeader(QPainter *p, const QFont &font, const ListEntry &e, const QRect &r,
                                   const ColorScheme &s, qreal dpr) const
{
    QFont f = font;
    f.setPointSizeF(f.pointSizeF() * 0.85);
    f.setBold(true);
    p->setFont(f);
    const int mid = r.center().y();
    p->drawPixmap(r.left() + 4, mid - 8, icon(QStringLiteral("folder"), s.primary, 16, dpr));
    const QString name = e.folder ? e.folder->name : noFolderText;
    QFontMetrics fm(f);
    const int textLeft = r.left() + 26;
    // The 70 pixels held back cover the icon on the left and the line and arrow on the right. In a
    // row 288 wide starting at x 6, the text ends by 250, which leaves the line at least the
    // stretch from 258 to 273.
    const QString text = fm.elidedText(name, Qt::ElideRight, r.width() - 70);
    p->setPen(s.primary);
    p->drawText(QRect(textLeft, r.top(), r.width(), r.height()), Qt::AlignVCenter, text);
    const int lineLeft = textLeft + fm.horizontalAdvance(text) + 8;
    p->setPen(QPen(s.outlineVariant, 1));
    p->drawLine(lineLeft, mid, r.right() - 20, mid);
    p->setPen(QPen(s.primary, 1.5));
    // The two strokes meet at the right and form an arrow head 4 pixels wide and 8 high.
    p->drawLine(r.right() - 12, mid - 4, r.right() - 8, mid);
    p->drawLine(r.right() - 8, mid, r.right() - 12, mid + 4);
}

// Returns where the texts begin. With r.left() at 6, the avatar starts at 16 and the texts at 16 +
// 36 + 12 = 64; the check box of multi-select moves both 28 further right.
int ItemListDelegate::paintLeading(QPainter *p, const ListEntry &e, const QRect &r, const ColorScheme &s,
                                   qreal dpr) const
{
    const bool compact = m_model->compact();
    int x = r.left() + 10;
    const int mid = r.center().y();
    if (m_model->multiSelect()) {
        const QRect box(x, mid - 9, 18, 18);
        p->setPen(QPen(m_model->isChecked(e) ? s.primary : s.outline, 2));
        p->setBrush(m_model->isChecked(e) ? s.primary : Qt::transparent);
        p->drawRoundedRect(box, 3, 3);
        if (m_model->isChecked(e))
            p->drawPixmap(box.adjusted(2, 2, -2, -2), icon(QStringLiteral("check"), s.onPrimary, 14, dpr));
        x += 28;
    }
    const int radius = compact ? 14 : 18;
    const QColor tint = typeColor(e.shell->type, s);
    QColor avatar = tint;
    avatar.setAlphaF(0.15);
    // The check box above may have left a 2 pixel pen set, which would draw an outline around the
    // avatar.
    p->setPen(Qt::NoPen);
    p->setBrush(avatar);
    p->drawEllipse(QPoint(x + radius, mid), radius, radius);
    const int iconSize = compact ? 14 : 18;
    paintAvatarIcon(p, e, QRect(x + radius - iconSize / 2, mid - iconSize / 2, iconSize, iconSize), tint, dpr);
    return x + 2 * radius + 12;
}

// Returns the left edge of whatever was painted last, which bounds the texts. With no mark and no
// button that is 8 pixels inside the row.
int ItemListDelegate::paintTrailing(QPainter *p, const ListEntry &e, const QRect &r, const ColorScheme &s,
                                    qreal dpr) const
{
    // Trailing marks, right to left: re-prompt lock, favourite star, organisation.
    const int mid = r.center().y();
    int right = r.right() - 8;
    // Draws at the current edge and then moves it, so a mark that is absent leaves no hole.
    const auto mark = [&](const QString &name, const QColor &color) {
        p->drawPixmap(right - 16, mid - 8, icon(name, color, 16, dpr));
        right -= 18;
    };
    if (e.shell->reprompt == 1)
        mark(QStringLiteral("lock"), s.onSurfaceVariant);
    if (e.shell->favorite)
        mark(QStringLiteral("star"), SignalColors::favorite(s));
    if (e.shell->organizationId)
        mark(QStringLiteral("server"), s.onSurfaceVariant);
    // Computed from the whole row and not from the edge tracked above; the two agree because both
    // count the same marks.
    const QRect fill = quickFillRect(r, e);
    const QRect open = quickOpenRect(r, e);
    if (fill.isValid()) {
        p->drawPixmap(fill.center().x() - 8, fill.center().y() - 8,
                      icon(QStringLiteral("copy"), s.onSurfaceVariant, 16, dpr));
        right = fill.left();
    }
    // Handled after the fill button because it lies further left, so the returned edge is the
    // leftmost one.
    if (open.isValid()) {
        p->drawPixmap(open.center().x() - 8, open.center().y() - 8,
                      icon(QStringLiteral("globe"), s.onSurfaceVariant, 16, dpr));
        right = open.left();
    }
    return right;
}

// With a second line, the name ends just above the middle of the row and the second line starts
// just below it. Without one, the name is centred over the full height. Both are elided to the
// given width, so they cannot run into the trailing marks.
void ItemListDelegate::paintTexts(QPainter *p, const QFont &font, const ListEntry &e, const QRect &box,
                                  const ColorScheme &s) const
{
    const bool compact = m_model->compact();
    const int x = box.left();
    const int width = box.width();
    const int mid = box.center().y();
    QFont title = font;
    title.setWeight(QFont::Medium);
    if (compact)
        title.setPixelSize(13);
    const QFontMetrics tfm(title);
    p->setFont(title);
    p->setPen(s.onSurface);
    const std::optional<QString> subtitle = ItemListModel::secondLine(e, compact);
    if (subtitle) {
        p->drawText(QRect(x, mid - tfm.height(), width, tfm.height()), Qt::AlignLeft | Qt::AlignBottom,
                    tfm.elidedText(e.shell->name, Qt::ElideRight, width));
        QFont small = font;
        small.setPointSizeF(small.pointSizeF() * 0.85);
        const QFontMetrics sfm(small);
        p->setFont(small);
        p->setPen(s.onSurfaceVariant);
        p->drawText(QRect(x, mid + 1, width, sfm.height()), Qt::AlignLeft | Qt::AlignTop,
                    sfm.elidedText(*subtitle, Qt::ElideRight, width));
    } else {
        p->drawText(QRect(x, box.top(), width, box.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    tfm.elidedText(e.shell->name, Qt::ElideRight, width));
    }
}

// Returning true tells the view that the event is used up; false leaves it to the view's normal
// handling, such as selecting the row.
bool ItemListDelegate::editorEvent(QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &option,
                                   const QModelIndex &index)
{
    if (event->type() != QEvent::MouseButtonRelease && event->type() != QEvent::MouseButtonPress)
        return false;
    const auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    // Header rows pass through here too. Both rectangles are invalid for them, so the function
    // returns before the shell is used.
    const ListEntry &e = m_model->entry(index.row());
    const QRect row = option.rect.adjusted(6, 2, -6, -2);
    const QPoint pos = mouse->position().toPoint();
    const QRect fill = quickFillRect(row, e);
    const QRect open = quickOpenRect(row, e);
    const bool onFill = fill.isValid() && fill.contains(pos);
    const bool onOpen = open.isValid() && open.contains(pos);
    if (!onFill && !onOpen)
        return false;
    // Swallow the press as well, so the button does not select the row.
    if (event->type() == QEvent::MouseButtonRelease) {
        // The two rectangles never overlap, and a click on neither has already returned, so what
        // is not a fill click is an open click.
        if (onFill)
            Q_EMIT quickFillClicked(e.shell->id);
        else
            Q_EMIT quickOpenClicked(e.shell->id);
    }
    return true;
}

bool ItemListDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                 const QModelIndex &index)
{
    // A tooltip can be requested over empty space below the rows, where there is no entry to look
    // up.
    if (event->type() == QEvent::ToolTip && index.isValid()) {
        const ListEntry &e = m_model->entry(index.row());
        const QRect row = option.rect.adjusted(6, 2, -6, -2);
        const QRect fill = quickFillRect(row, e);
        const QRect open = quickOpenRect(row, e);
        if (fill.isValid() && fill.contains(event->pos())) {
            QToolTip::showText(event->globalPos(), quickFillTooltip, view);
            return true;
        }
        if (open.isValid() && open.contains(event->pos())) {
            QToolTip::showText(event->globalPos(), quickOpenTooltip, view);
            return true;
        }
    }
    // Away from the buttons, and for other kinds of help request, the standard behaviour applies.
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}
