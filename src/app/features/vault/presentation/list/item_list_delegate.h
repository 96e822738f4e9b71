#pragma once

#include "core/theme/color_scheme.h"
#include "core/widgets/svg_icon.h"

#include <QPixmap>
#include <QStyledItemDelegate>

class FaviconImages;
class ItemListModel;
struct ListEntry;

// Draws the list's rows (folder headers and item rows) and handles the quick buttons at the end
// of a login row, which act on their own without selecting the row.
class ItemListDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    ItemListDelegate(ItemListModel *model, QObject *parent);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

    // Quick buttons offered on a row: open URL, quick fill.
    static bool offersQuickOpen(const ListEntry &e, bool multiSelect);
    static bool offersQuickFill(const ListEntry &e, bool multiSelect);
    QRect quickOpenRect(const QRect &row, const ListEntry &e) const;
    QRect quickFillRect(const QRect &row, const ListEntry &e) const;

    QString quickOpenTooltip;
    QString quickFillTooltip;
    // Off where the page has nothing to fill or open with.
    bool quickActions = true;
    QString noFolderText;
    // Where the site icons of login rows come from; without it logins show the key glyph.
    FaviconImages *favicons = nullptr;

Q_SIGNALS:
    void quickOpenClicked(const QString &id);
    void quickFillClicked(const QString &id);

private:
    QPixmap icon(const QString &name, const QColor &color, int size, qreal dpr) const;
    void paintAvatarIcon(QPainter *p, const ListEntry &e, const QRect &box, const QColor &tint, qreal dpr) const;
    // A folder's header: its glyph, name and a line to the row's end.
    void paintHeader(QPainter *p, const QFont &font, const ListEntry &e, const QRect &r, const ColorScheme &s,
                     qreal dpr) const;
    // The check box of a multiple selection and the avatar; where the texts begin.
    int paintLeading(QPainter *p, const ListEntry &e, const QRect &r, const ColorScheme &s, qreal dpr) const;
    // The marks and quick buttons at the row's end; where they begin.
    int paintTrailing(QPainter *p, const ListEntry &e, const QRect &r, const ColorScheme &s, qreal dpr) const;
    // The name and, where the row shows one, its second line, within box.
    void paintTexts(QPainter *p, const QFont &font, const ListEntry &e, const QRect &box, const ColorScheme &s) const;

    ItemListModel *m_model;
    mutable SvgIconCache m_icons;
};
