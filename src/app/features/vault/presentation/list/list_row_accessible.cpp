/*
 * Describes the rows of a QListView to screen readers and other accessibility tools, including the
 * actions each row offers. Attaching stores the actions object in a property on the list. The
 * factory looks for that property when Qt asks for the list's description, and lists without it
 * keep Qt's own. The list's description then hands out one child per model row, and each child
 * reads its text, geometry and state live from the model and the view. Actions travel by visible
 * text: a tool gets the names from a row and passes one back, and the row matches it against what
 * is offered at that moment.
 */
#include "features/vault/presentation/list/list_row_accessible.h"

#include "features/vault/presentation/list/item_list_model.h"
#include "features/vault/presentation/list/list_row_actions.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QItemSelectionModel>
#include <QListView>
#include <QPersistentModelIndex>
#include <QPointer>

#include <optional>
#include <utility>

namespace {

// The property doubles as the mark of an attached list: while it is unset, the factory declines
// the list and an existing description reports no rows.
constexpr char kListRowActionsProperty[] = "olvarinListRowActions";

// Gives null when the property is unset. The property holds a plain pointer that does not notice
// the object's end, so detach has to run before the actions object is destroyed.
ListRowActions *listRowActionsOf(const QObject *list)
{
    return qobject_cast<ListRowActions *>(list->property(kListRowActionsProperty).value<QObject *>());
}

// One row of the list. It is no widget, so it follows its model index and asks the list for
// everything else, as Qt's own row description does.
class ListRowItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    ListRowItemAccessible(QListView *list, ListRowActions *actions, const QModelIndex &index)
        : m_list(list), m_actions(actions), m_index(index)
    {
    }

    QPersistentModelIndex index() const { return m_index; }

    // The list, the actions and the model row can each go away while a tool still holds this
    // object, so the methods that read the row check this first.
    bool isValid() const override { return m_list && m_actions && m_index.isValid(); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_list ? m_list->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_list); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        switch (t) {
        case QAccessible::Name: {
            const QString name = m_index.data(Qt::AccessibleTextRole).toString();
            return name.isEmpty() ? m_index.data(Qt::DisplayRole).toString() : name;
        }
        case QAccessible::Description: return m_index.data(Qt::AccessibleDescriptionRole).toString();
        default: return {};
        }
    }
    void setText(QAccessible::Text, const QString &) override {}

    QRect rect() const override
    {
        if (!isValid())
            return {};
        // visualRect answers in viewport coordinates, so the corner is mapped through the viewport
        // and not the list, whose frame would shift it.
        const QRect r = m_list->visualRect(m_index);
        return QRect(m_list->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        const QRect r = m_list->visualRect(m_index);
        s.invisible = r.isEmpty();
        // A partly visible row still counts as on screen: in a viewport 400 pixels high, a 48
        // pixel row starting at 390 intersects it, one starting at 400 does not.
        s.offscreen = !r.intersects(m_list->viewport()->rect());
        s.focusable = true;
        s.focused = m_list->hasFocus() && m_list->currentIndex() == m_index;
        // The open item (or a chosen one, while several are chosen) is the one the list marks.
        const QVariant selected = m_index.data(ItemListModel::SelectedRole);
        // A row for which the model returns no value at all is not selectable; one that returns
        // false is selectable but not selected.
        s.selectable = selected.isValid();
        s.selected = selected.toBool();
        return s;
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast matters because the result is a void pointer: the action interface is the
        // second base and lies at another address than the object itself.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }

    // The actions are named with their visible texts, the names the row's menu shows.
    QStringList actionNames() const override
    {
        QStringList names;
        if (isValid()) {
            for (const ListRowActions::Action action : m_actions->accessibleActionsOf(m_index.row()))
                names << m_actions->text(action);
        }
        return names;
    }
    QString localizedActionName(const QString &name) const override { return name; }
    QString localizedActionDescription(const QString &name) const override { return name; }
    QStringList keyBindingsForAction(const QString &name) const override
    {
        const std::optional<ListRowActions::Action> action = named(name);
        if (!action)
            return {};
        return {ListRowActions::keys(*action).toString(QKeySequence::NativeText)};
    }
    void doAction(const QString &name) override
    {
        if (const std::optional<ListRowActions::Action> action = named(name))
            m_actions->trigger(m_index.row(), *action);
    }

private:
    // Resolves a name against the actions offered now, so one that has since been withdrawn, or
    // whose text has changed, gives nothing and doAction does nothing. If two actions share a
    // text, the first one offered wins.
    std::optional<ListRowActions::Action> named(const QString &name) const
    {
        if (!isValid() || name.isEmpty())
            return std::nullopt;
        const QList<ListRowActions::Action> offered = m_actions->accessibleActionsOf(m_index.row());
        // The generic press of a tool that does not read the names is the row's click.
        if (name == QAccessibleActionInterface::pressAction() && offered.contains(ListRowActions::Action::Open))
            return ListRowActions::Action::Open;
        for (const ListRowActions::Action action : offered) {
            if (m_actions->text(action) == name)
                return action;
        }
        return std::nullopt;
    }

    QPointer<QListView> m_list;
    QPointer<ListRowActions> m_actions;
    QPersistentModelIndex m_index;
};

// The list with its rows as children. Rows are made when first asked for and kept while they
// still stand for the same model row.
class ListRowsAccessible : public QAccessibleWidget
{
public:
    explicit ListRowsAccessible(QListView *list) : QAccessibleWidget(list, QAccessible::List) {}
    ~ListRowsAccessible() override
    {
        // Registered interfaces belong to Qt's cache, and the rows have no QObject whose end would
        // remove them, so they are deleted here by id.
        for (const QAccessible::Id id : std::as_const(m_rows))
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override
    {
        const QAbstractItemModel *model = list()->model();
        return model && listRowActionsOf(list()) ? model->rowCount(list()->rootIndex()) : 0;
    }
    QAccessibleInterface *child(int index) const override
    {
        ListRowActions *actions = listRowActionsOf(list());
        const QAbstractItemModel *model = list()->model();
        if (!actions || !model)
            return nullptr;
        const QModelIndex modelIndex = model->index(index, 0, list()->rootIndex());
        if (!modelIndex.isValid())
            return nullptr;
        // The cache is keyed by row number, but a cached row follows its item. After an insertion
        // at the top, the object stored under 3 points at row 4, no longer equals the index for 3,
        // and is deleted and made anew. A row whose item was removed fails the same comparison.
        if (const auto known = m_rows.constFind(index); known != m_rows.cend()) {
            auto *row = dynamic_cast<ListRowItemAccessible *>(QAccessible::accessibleInterface(*known));
            if (row && row->index() == modelIndex)
                return row;
            QAccessible::deleteAccessibleInterface(*known);
            m_rows.remove(index);
        }
        auto *row = new ListRowItemAccessible(list(), actions, modelIndex);
        m_rows.insert(index, QAccessible::registerAccessibleInterface(row));
        return row;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        const auto *row = dynamic_cast<const ListRowItemAccessible *>(child);
        // An index from a model the list no longer shows gives -1, as does a foreign or invalid
        // child.
        return row && row->isValid() && row->index().model() == list()->model() ? row->index().row() : -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        // The point arrives in screen coordinates, while indexAt expects viewport ones. A point
        // beside the rows gives no child.
        const QModelIndex index = list()->indexAt(list()->viewport()->mapFromGlobal(QPoint(x, y)));
        return index.isValid() ? child(index.row()) : nullptr;
    }
    QAccessibleInterface *focusChild() const override
    {
        const QModelIndex current = list()->currentIndex();
        return list()->hasFocus() && current.isValid() ? child(current.row()) : nullptr;
    }

private:
    QListView *list() const { return static_cast<QListView *>(widget()); }

    mutable QHash<int, QAccessible::Id> m_rows;
};

QAccessibleInterface *listRowsFactory(const QString &className, QObject *object)
{
    // Qt tries the class names up the inheritance chain, so a subclass of QListView is matched too
    // once its base name comes up. Null leaves the object to the other factories.
    if (className != QLatin1String("QListView") || !listRowActionsOf(object))
        return nullptr;
    return new ListRowsAccessible(static_cast<QListView *>(object));
}

} // namespace

namespace ListRowAccessible {

void attach(QListView *list, ListRowActions *actions)
{
    static const bool installed = [] {
        QAccessible::installFactory(listRowsFactory);
        return true;
    }();
    Q_UNUSED(installed);
    // Set before the query below, since the factory only accepts a list that already carries the
    // property.
    list->setProperty(kListRowActionsProperty, QVariant::fromValue<QObject *>(actions));
    // Qt's own description, made before the list had its actions, is dropped so that the next
    // query makes this one.
    QAccessibleInterface *known = QAccessible::queryAccessibleInterface(list);
    if (known && !dynamic_cast<ListRowsAccessible *>(known))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(known));
}

// Only the property is cleared; the description itself stays registered, and its child count drops
// to 0. A null list is accepted.
void detach(QListView *list)
{
    // A description still asked for shows a list without rows from here on.
    if (list)
        list->setProperty(kListRowActionsProperty, QVariant());
}

} // namespace ListRowAccessible
