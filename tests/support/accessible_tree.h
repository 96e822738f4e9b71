#pragma once

#include <QAccessible>
#include <QAccessibleInterface>
#include <QAccessibleActionInterface>
#include <QAccessibleTableInterface>
#include <QStringList>
#include <QWidget>

#include <functional>

// Walks the accessibility tree below a widget the way a screen reader does and lists every
// element a user can act on (buttons, fields, boxes, list rows, tabs) that is on screen yet has
// no name: "<class> <objectName> in <parent's objectName>".
inline QStringList unnamedInteractiveElements(QWidget *root)
{
    QStringList found;
    const auto interactive = [](QAccessible::Role role) {
        switch (role) {
        case QAccessible::PushButton:
        case QAccessible::CheckBox:
        case QAccessible::RadioButton:
        case QAccessible::ComboBox:
        case QAccessible::EditableText:
        case QAccessible::SpinBox:
        case QAccessible::Slider:
        case QAccessible::ButtonMenu:
        case QAccessible::ButtonDropDown:
        case QAccessible::Link:
        case QAccessible::PageTab:
        case QAccessible::ListItem:
        case QAccessible::MenuItem: return true;
        default: return false;
        }
    };
    const auto describe = [](QAccessibleInterface *iface) {
        QObject *object = iface->object();
        QObject *owner = object;
        for (QAccessibleInterface *p = iface->parent(); !owner && p; p = p->parent())
            owner = p->object();
        QString text = object ? QString::fromLatin1(object->metaObject()->className()) + QLatin1Char(' ')
                                    + object->objectName()
                              : QStringLiteral("(child %1)").arg(iface->role());
        if (owner && owner->parent())
            text += QStringLiteral(" in ") + owner->parent()->objectName();
        return text;
    };
    std::function<void(QAccessibleInterface *, int)> walk = [&](QAccessibleInterface *iface, int depth) {
        if (!iface || !iface->isValid() || depth > 60)
            return;
        if (iface->state().invisible)
            return;
        if (interactive(iface->role()) && iface->text(QAccessible::Name).trimmed().isEmpty())
            found << describe(iface);
        for (int i = 0; i < iface->childCount(); ++i)
            walk(iface->child(i), depth + 1);
    };
    walk(QAccessible::queryAccessibleInterface(root), 0);
    return found;
}

// Runs the element's "press" action, as an assistive tool does; false when it offers none.
inline bool pressThroughAccessibility(QWidget *widget)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget);
    QAccessibleActionInterface *actions = iface ? iface->actionInterface() : nullptr;
    if (!actions || !actions->actionNames().contains(QAccessibleActionInterface::pressAction()))
        return false;
    actions->doAction(QAccessibleActionInterface::pressAction());
    return true;
}

// The accessible element of an item view's row (first column), as a screen reader reaches it.
inline QAccessibleInterface *accessibleRow(QWidget *view, int row)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(view);
    QAccessibleTableInterface *table = iface ? iface->tableInterface() : nullptr;
    return table ? table->cellAt(row, 0) : nullptr;
}

// Selects a row of an item view the way an assistive tool does, through the row's toggle action;
// false when the row offers none.
inline bool selectThroughAccessibility(QAccessibleInterface *row)
{
    QAccessibleActionInterface *actions = row ? row->actionInterface() : nullptr;
    if (!actions || !actions->actionNames().contains(QAccessibleActionInterface::toggleAction()))
        return false;
    actions->doAction(QAccessibleActionInterface::toggleAction());
    return true;
}
