#pragma once

#include <QKeySequence>
#include <QList>
#include <QMenu>
#include <QObject>
#include <QPointer>

class ItemListModel;
class QListView;
class QPoint;

// The quick buttons of a login row (open URL, quick fill) for the keyboard and assistive tools:
// shortcuts on the current row, the same two entries in the row's context menu (opened by the
// mouse, the Menu key or Shift+F10), and the same two as accessible actions of every row. To
// assistive tools every item row also offers what a click on it does: open it.
class ListRowActions : public QObject
{
    Q_OBJECT
public:
    enum class Action { Open, QuickOpen, QuickFill };

    // Without quick actions the rows offer only to be opened.
    ListRowActions(QListView *list, ItemListModel *model, bool quickActions, QObject *parent);
    ~ListRowActions() override;

    static QKeySequence quickFillKeys() { return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L); }
    static QKeySequence quickOpenKeys() { return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O); }
    // Opening has no keys of its own: it is the row's click.
    static QKeySequence keys(Action action)
    {
        if (action == Action::Open)
            return {};
        return action == Action::QuickFill ? quickFillKeys() : quickOpenKeys();
    }

    void setTexts(const QString &open, const QString &quickFill, const QString &quickOpen);
    QString text(Action action) const;
    // The quick actions of the row, in the menu's order; nothing for a header or while several are selected.
    QList<Action> actionsOf(int row) const;
    // What the row offers to assistive tools: opening it first, then its quick actions.
    QList<Action> accessibleActionsOf(int row) const;
    // Asks for the action on the row, as its button does; nothing when the row does not offer it.
    void trigger(int row, Action action);
    // The menu on show, for tests and assistive tools; none when closed.
    QMenu *menu() const { return m_menu; }

Q_SIGNALS:
    // As a click on the row.
    void openRequested(int row);
    void quickFillRequested(const QString &id);
    void quickOpenRequested(const QString &id);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showMenu(int row, const QPoint &globalPos);
    void request(const QString &id, Action action);

    QPointer<QListView> m_list;
    ItemListModel *m_model;
    bool m_quickActions;
    QString m_openText;
    QString m_quickFillText;
    QString m_quickOpenText;
    QPointer<QMenu> m_menu;
};
