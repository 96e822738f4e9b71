/*
 * Shows password health entries as a list of hand-painted rows. HealthItemList gives the entries
 * to a model, which answers roles for the name, the username, the badge texts and the badge tones;
 * the delegate reads those roles and paints each row from them. Texts and tones travel as two
 * parallel lists matched by index. The height is fixed once from the number of entries, and longer
 * lists scroll.
 */
#include "features/password_health/presentation/health_item_list.h"

#include "core/theme/app_theme.h"
#include "core/theme/tone_colors.h"
#include "core/widgets/svg_icon.h"
#include "features/password_health/presentation/health_colors.h"
#include "l10n/app_localizations.h"

#include <QPainter>
#include <QStyledItemDelegate>

namespace {

class HealthItemDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        return {option.rect.width(), HealthItemList::kRowHeight};
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The parent is the list that created the delegate. It is dereferenced below for its pixel
        // ratio, so the delegate needs a widget as parent.
        const auto *view = qobject_cast<const QWidget *>(parent());
        const ColorScheme s = AppTheme::scheme();
        const bool dark = s.dark;
        // Paired with restore() at the end, so that this row's pen, brush and fonts do not carry
        // over to the next.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        // Selection is switched off in the list, so this tint is what marks the current row for
        // keyboard users.
        if (option.state & QStyle::State_HasFocus)
            p->fillRect(option.rect, toneTint(s.primary, dark));
        QRect r = option.rect.adjusted(4, 0, -4, 0);
        p->drawPixmap(QRect(r.left(), r.center().y() - 9, 18, 18),
                      SvgIcon::pixmap(QStringLiteral("key"), s.onSurfaceVariant, 18, view->devicePixelRatioF()));
        // The 18-pixel icon plus a gap of 12.
        r.setLeft(r.left() + 30);

        // Badges from the right end.
        QFont badgeFont = option.font;
        badgeFont.setPixelSize(11);
        badgeFont.setBold(true);
        const QFontMetrics bm(badgeFont);
        // The right edge for the next badge; it moves left as badges are drawn.
        int right = r.right();
        const QStringList badges = index.data(HealthItemModel::BadgesRole).toStringList();
        const QVariantList tones = index.data(HealthItemModel::BadgeTonesRole).toList();
        // Going backwards while placing from the right leaves the badges in the model's order when
        // read from left to right.
        for (qsizetype i = badges.size() - 1; i >= 0; --i) {
            const QString &text = badges[i];
            // Six pixels of padding on each side: a text 30 wide gets a box of 42, and the next
            // badge ends 48 further left.
            const int w = bm.horizontalAdvance(text) + 12;
            const QRect box(right - w, r.center().y() - 10, w, 20);
            const QColor colour = toneColor(Tone(tones.value(i).toInt()), dark);
            p->setPen(Qt::NoPen);
            p->setBrush(toneTint(colour, dark));
            p->drawRoundedRect(box, 6, 6);
            p->setPen(colour);
            p->setFont(badgeFont);
            p->drawText(box, Qt::AlignCenter, text);
            right -= w + 6;
        }
        // Name and username get only the width the badges left over, and are elided to fit it.
        r.setRight(right - 6);

        const QString name = index.data(Qt::DisplayRole).toString();
        const QString username = index.data(HealthItemModel::UsernameRole).toString();
        QFont nameFont = option.font;
        nameFont.setPixelSize(14);
        p->setFont(nameFont);
        p->setPen(s.onSurface);
        const QFontMetrics nm(nameFont);
        // A lone name is centred in the row; with a username the name takes pixels 5 to 25 and the
        // username the 18 below.
        if (username.isEmpty()) {
            p->drawText(r, Qt::AlignVCenter | Qt::AlignLeft, nm.elidedText(name, Qt::ElideRight, r.width()));
        } else {
            p->drawText(QRect(r.left(), r.top() + 5, r.width(), 20), Qt::AlignLeft | Qt::AlignVCenter,
                        nm.elidedText(name, Qt::ElideRight, r.width()));
            QFont userFont = option.font;
            userFont.setPixelSize(12);
            p->setFont(userFont);
            p->setPen(s.onSurfaceVariant);
            p->drawText(QRect(r.left(), r.top() + 25, r.width(), 18), Qt::AlignLeft | Qt::AlignVCenter,
                        QFontMetrics(userFont).elidedText(username, Qt::ElideRight, r.width()));
        }
        p->restore();
    }
};

} // namespace

// The badge texts are read once and stored, so the model does not keep the localizations; another
// language needs a new model.
HealthItemModel::HealthItemModel(QList<PasswordHealthItem> items, const AppLocalizations &l, QObject *parent)
    : QAbstractListModel(parent), m_items(std::move(items)), m_weak(l.healthBadgeWeak()),
      m_reused(l.healthBadgeReused()), m_pwned(l.healthBadgePwned())
{
}

int HealthItemModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_items.size());
}

QStringList HealthItemModel::badges(const PasswordHealthItem &entry) const
{
    QStringList result;
    if (entry.isWeak)
        result << m_weak;
    if (entry.isReused)
        result << m_reused;
    if (entry.isCompromised)
        result << m_pwned;
    return result;
}

QVariantList HealthItemModel::badgeTones(const PasswordHealthItem &entry)
{
    // The conditions must keep the same order as in badges(), because the delegate pairs text and
    // tone by position. An entry that is weak and compromised gives two texts and the tones
    // orange, red.
    QVariantList result;
    if (entry.isWeak)
        result << int(Tone::Orange);
    if (entry.isReused)
        result << int(Tone::Amber);
    if (entry.isCompromised)
        result << int(Tone::Red);
    return result;
}

QVariant HealthItemModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    const PasswordHealthItem &entry = m_items.at(index.row());
    // An item without login data and a login without a username both end up as an empty string,
    // which the delegate takes as a one-line row.
    const QString username = entry.item.login ? entry.item.login->username.value_or(QString()) : QString();
    switch (role) {
    case Qt::DisplayRole: return entry.item.name;
    case UsernameRole: return username;
    case BadgesRole: return badges(entry);
    case BadgeTonesRole: return badgeTones(entry);
    // The badges are only painted, so assistive tools learn of them through this text: name,
    // username if there is one, then the badges, joined by commas.
    case Qt::AccessibleTextRole: {
        QStringList parts{entry.item.name};
        if (!username.isEmpty())
            parts << username;
        parts << badges(entry);
        return parts.join(QStringLiteral(", "));
    }
    default: return {};
    }
}

HealthItemList::HealthItemList(QList<PasswordHealthItem> items, const AppLocalizations &l, QWidget *parent)
    : QListView(parent)
{
    setObjectName(QStringLiteral("healthItemList"));
    // Counted before the next line moves the list away, after which its size could not be relied
    // on.
    const int rows = int(items.size());
    // The view does not take ownership of a model or delegate that is set on it; passing `this` as
    // parent is what deletes both with the list.
    setModel(new HealthItemModel(std::move(items), l, this));
    setItemDelegate(new HealthItemDelegate(this));
    // Lets the view measure one row for all, which holds because sizeHint gives every row the same
    // height.
    setUniformItemSizes(true);
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    // Grows with the entries up to kVisibleRows; beyond that the height stays and the view
    // scrolls. An empty list is 2 pixels high.
    setFixedHeight(std::min(rows, kVisibleRows) * kRowHeight + 2);
}
