#pragma once

#include <QKeySequence>
#include <QMenu>
#include <QObject>
#include <QPointer>

class ItemListModel;
class QListView;
class QPoint;

// The quick buttons of a login row (open URL, quick fill) for the keyboard and assistive tools:
// shortcuts on the current row, and the same two entries in the row's context menu (opened by
// the mouse, the Menu key or Shift+F10), whose entries assistive tools can press.
class ListRowActions : public QObject
{
    Q_OBJECT
public:
    ListRowActions(QListView *list, ItemListModel *model, QObject *parent);

    static QKeySequence quickFillKeys() { return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L); }
    static QKeySequence quickOpenKeys() { return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O); }

    void setTexts(const QString &quickFill, const QString &quickOpen);
    // The menu on show, for tests and assistive tools; none when closed.
    QMenu *menu() const { return m_menu; }

Q_SIGNALS:
    void quickFillRequested(const QString &id);
    void quickOpenRequested(const QString &id);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showMenu(int row, const QPoint &globalPos);

    QListView *m_list;
    ItemListModel *m_model;
    QString m_quickFillText;
    QString m_quickOpenText;
    QPointer<QMenu> m_menu;
};
