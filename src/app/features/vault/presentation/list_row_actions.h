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
// mouse, the Menu key or Shift+F10), and the same two as accessible actions of every row.
class ListRowActions : public QObject
{
    Q_OBJECT
public:
    enum class Action { quickOpen, quickFill };

    ListRowActions(QListView *list, ItemListModel *model, QObject *parent);
    ~ListRowActions() override;

    static QKeySequence quickFillKeys() { return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L); }
    static QKeySequence quickOpenKeys() { return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O); }
    static QKeySequence keys(Action action) { return action == Action::quickFill ? quickFillKeys() : quickOpenKeys(); }

    void setTexts(const QString &quickFill, const QString &quickOpen);
    QString text(Action action) const { return action == Action::quickFill ? m_quickFillText : m_quickOpenText; }
    // What the row offers, in the menu's order; nothing for a header or while several are selected.
    QList<Action> actionsOf(int row) const;
    // Asks for the action on the row, as its button does; nothing when the row does not offer it.
    void trigger(int row, Action action);
    // The menu on show, for tests and assistive tools; none when closed.
    QMenu *menu() const { return m_menu; }

Q_SIGNALS:
    void quickFillRequested(const QString &id);
    void quickOpenRequested(const QString &id);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showMenu(int row, const QPoint &globalPos);
    void request(const QString &id, Action action);

    QPointer<QListView> m_list;
    ItemListModel *m_model;
    QString m_quickFillText;
    QString m_quickOpenText;
    QPointer<QMenu> m_menu;
};
