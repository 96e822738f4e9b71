/*
 * Gives list rows two quick actions through shortcuts and a context menu, and reports a choice as
 * a signal with the item's id. The event filter finds the row: the current one for keyboard input,
 * the one under the pointer for a mouse menu. ItemListDelegate decides what that row offers, for a
 * shortcut at the press and for the menu while it is built. Texts are read when a menu is built,
 * so setTexts() comes before it.
 */
#include "features/vault/presentation/list_row_actions.h"

#include "features/vault/presentation/item_list_delegate.h"
#include "features/vault/presentation/item_list_model.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QListView>
#include <QMenu>

#include <functional>

ListRowActions::ListRowActions(QListView *list, ItemListModel *model, QObject *parent)
    : QObject(parent), m_list(list), m_model(model)
{
    // Keys reach the list, mouse menu events its viewport, so one filter watches both.
    list->installEventFilter(this);
    list->viewport()->installEventFilter(this);
}

void ListRowActions::setTexts(const QString &quickFill, const QString &quickOpen)
{
    m_quickFillText = quickFill;
    m_quickOpenText = quickOpen;
}

bool ListRowActions::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const QModelIndex current = m_list->currentIndex();
        // Modifiers are part of the match: Ctrl+Shift+L fills, while Ctrl+L stays with the list.
        const QKeySequence pressed(key->keyCombination());
        const bool fill = pressed == quickFillKeys();
        if (current.isValid() && (fill || pressed == quickOpenKeys())) {
            const ListEntry &e = m_model->entry(current.row());
            if (fill && ItemListDelegate::offersQuickFill(e, m_model->multiSelect()))
                emit quickFillRequested(e.shell->id);
            else if (!fill && ItemListDelegate::offersQuickOpen(e, m_model->multiSelect()))
                emit quickOpenRequested(e.shell->id);
            // The shortcut is used up even where the row offers no such action, so it does not
            // reach the list.
            return true;
        }
    }
    // The type first: while the list is being destroyed its viewport is no longer one to ask for.
    if (event->type() == QEvent::ContextMenu && (watched == m_list || watched == m_list->viewport())) {
        const auto *menuEvent = static_cast<QContextMenuEvent *>(event);
        // From the keyboard the menu is for the current row, next to it.
        const QModelIndex index = menuEvent->reason() == QContextMenuEvent::Keyboard
                                      ? m_list->currentIndex()
                                      : m_list->indexAt(m_list->viewport()->mapFromGlobal(menuEvent->globalPos()));
        if (!index.isValid())
            return false;
        // visualRect() is in viewport coordinates, hence the mapping through the viewport; a mouse
        // menu uses the pointer's place instead.
        const QRect place = m_list->visualRect(index);
        showMenu(index.row(), menuEvent->reason() == QContextMenuEvent::Keyboard
                                  ? m_list->viewport()->mapToGlobal(place.center())
                                  : menuEvent->globalPos());
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void ListRowActions::showMenu(int row, const QPoint &globalPos)
{
    const ListEntry &e = m_model->entry(row);
    const bool fill = ItemListDelegate::offersQuickFill(e, m_model->multiSelect());
    const bool open = ItemListDelegate::offersQuickOpen(e, m_model->multiSelect());
    // Leaves before the old menu is deleted, so a row without actions does not replace it.
    if (!fill && !open)
        return;
    // A copy, so that the entries keep naming this item even if the model's rows change while the
    // menu is open.
    const QString id = e.shell->id;
    // Replaces a menu still open; the QPointer is null once a closed one is gone, and deleting
    // null does nothing.
    delete m_menu;
    m_menu = new QMenu(m_list);
    m_menu->setObjectName(QStringLiteral("rowContextMenu"));
    m_menu->setAttribute(Qt::WA_DeleteOnClose);
    m_menu->setAccessibleName(e.shell->name);
    // Closed after a choice made in any way: an assistive tool's press does not close it.
    const auto entry = [this](const QString &text, const char *name, const QKeySequence &keys,
                              std::function<void()> request) {
        QAction *action = m_menu->addAction(text);
        action->setObjectName(QLatin1String(name));
        action->setShortcut(keys);
        QPointer<QMenu> menu = m_menu;
        // Both are held by value: the lambda's parameters are gone when the action fires, and the
        // menu may be too.
        connect(action, &QAction::triggered, this, [menu, request] {
            request();
            if (menu)
                menu->close();
        });
    };
    if (open)
        entry(m_quickOpenText, "rowQuickOpen", quickOpenKeys(), [this, id] { emit quickOpenRequested(id); });
    if (fill)
        entry(m_quickFillText, "rowQuickFill", quickFillKeys(), [this, id] { emit quickFillRequested(id); });
    m_menu->popup(globalPos);
}
