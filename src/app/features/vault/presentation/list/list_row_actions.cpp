/*
 * Turns shortcuts, context menu events and direct trigger() calls on a row into signals. The event
 * filter sends a shortcut through trigger(), which checks that the row offers the action. The menu
 * path asks actionsOf() once, while the menu is built, and its entries later call request() with
 * the id kept from then. Menu texts are also read at that moment, so setTexts() has to run before
 * a menu is opened.
 */
#include "features/vault/presentation/list/list_row_actions.h"

#include "features/vault/presentation/list/item_list_delegate.h"
#include "features/vault/presentation/list/item_list_model.h"
#include "features/vault/presentation/list/list_row_accessible.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QListView>
#include <QMenu>

// The view's row numbers are used directly on the model, so the list must show this model's rows
// one to one.
ListRowActions::ListRowActions(QListView *list, ItemListModel *model, bool quickActions, QObject *parent)
    : QObject(parent), m_list(list), m_model(model), m_quickActions(quickActions)
{
    list->installEventFilter(this);
    // Mouse menu events arrive at the viewport, keys and keyboard menu events at the list itself,
    // so both are watched.
    list->viewport()->installEventFilter(this);
    ListRowAccessible::attach(list, this);
}

ListRowActions::~ListRowActions()
{
    ListRowAccessible::detach(m_list);
}

void ListRowActions::setTexts(const QString &open, const QString &quickFill, const QString &quickOpen)
{
    m_openText = open;
    m_quickFillText = quickFill;
    m_quickOpenText = quickOpen;
}

QString ListRowActions::text(Action action) const
{
    switch (action) {
    case Action::Open: return m_openText;
    case Action::QuickFill: return m_quickFillText;
    case Action::QuickOpen: return m_quickOpenText;
    }
    return {};
}

QList<ListRowActions::Action> ListRowActions::actionsOf(int row) const
{
    QList<Action> offered;
    // A row of -1 or one past the end counts as a row without actions.
    if (!m_quickActions || row < 0 || row >= m_model->rowCount())
        return offered;
    const ListEntry &e = m_model->entry(row);
    if (ItemListDelegate::offersQuickOpen(e, m_model->multiSelect()))
        offered << Action::QuickOpen;
    if (ItemListDelegate::offersQuickFill(e, m_model->multiSelect()))
        offered << Action::QuickFill;
    return offered;
}

// A row with both quick actions gives Open, QuickOpen, QuickFill; with quick actions off, an item
// row gives Open alone.
QList<ListRowActions::Action> ListRowActions::accessibleActionsOf(int row) const
{
    if (row < 0 || row >= m_model->rowCount() || m_model->isHeader(row))
        return {};
    return QList<Action>{Action::Open} + actionsOf(row);
}

void ListRowActions::trigger(int row, Action action)
{
    // The offer is worked out again at the time of the call, so a row now out of range, a header
    // or an action no longer offered is ignored.
    if (!accessibleActionsOf(row).contains(action))
        return;
    if (action == Action::Open)
        Q_EMIT openRequested(row);
    else
        request(m_model->entry(row).shell->id, action);
}

// Whatever is not QuickFill goes out as quick open, so Open must not come here: trigger() takes it
// out first and actionsOf() does not list it.
void ListRowActions::request(const QString &id, Action action)
{
    if (action == Action::QuickFill)
        Q_EMIT quickFillRequested(id);
    else
        Q_EMIT quickOpenRequested(id);
}

bool ListRowActions::eventFilter(QObject *watched, QEvent *event)
{
    // Without quick actions the keys and the menu are left to the list.
    if (!m_quickActions)
        return QObject::eventFilter(watched, event);
    // The event's type first, in each test below: the list's own events keep coming while it is
    // destroyed, and then it is no longer a list to compare with.
    if (event->type() == QEvent::KeyPress && watched == m_list) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const QModelIndex current = m_list->currentIndex();
        const QKeySequence pressed(key->keyCombination());
        const bool fill = pressed == quickFillKeys();
        if (current.isValid() && (fill || pressed == quickOpenKeys())) {
            trigger(current.row(), fill ? Action::QuickFill : Action::QuickOpen);
            // Swallowed even when trigger() sent nothing: Ctrl+Shift+L on a header does not go on
            // to the list.
            return true;
        }
    }
    if (event->type() == QEvent::ContextMenu && (watched == m_list || watched == m_list->viewport())) {
        const auto *menuEvent = static_cast<QContextMenuEvent *>(event);
        // From the keyboard the menu is for the current row, next to it.
        const QModelIndex index = menuEvent->reason() == QContextMenuEvent::Keyboard
                                      ? m_list->currentIndex()
                                      : m_list->indexAt(m_list->viewport()->mapFromGlobal(menuEvent->globalPos()));
        // A click below the last row hits no index; false leaves the event to the list.
        if (!index.isValid())
            return false;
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
    const QList<Action> offered = actionsOf(row);
    if (offered.isEmpty())
        return;
    delete m_menu;
    m_menu = new QMenu(m_list);
    m_menu->setObjectName(QStringLiteral("rowContextMenu"));
    m_menu->setAttribute(Qt::WA_DeleteOnClose);
    m_menu->setAccessibleName(m_model->entry(row).shell->name);
    // Copied now, so the choice reaches this item even if rows move while the menu is open.
    const QString id = m_model->entry(row).shell->id;
    for (const Action offer : offered) {
        QAction *action = m_menu->addAction(text(offer));
        action->setObjectName(offer == Action::QuickFill ? QStringLiteral("rowQuickFill")
                                                         : QStringLiteral("rowQuickOpen"));
        action->setShortcut(keys(offer));
        // Each entry guards its own menu, since m_menu may be empty or point to a newer one when
        // the entry fires.
        QPointer<QMenu> menu = m_menu;
        // Closed after a choice made in any way: an assistive tool's press does not close it.
        connect(action, &QAction::triggered, this, [this, menu, id, offer] {
            request(id, offer);
            if (menu)
                menu->close();
        });
    }
    m_menu->popup(globalPos);
}
