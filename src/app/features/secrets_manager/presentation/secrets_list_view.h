#pragma once

#include "core/widgets/page_state_frame.h"
#include "foundation/state/async_value.h"

#include <QList>
#include <QWidget>

#include <exception>
#include <functional>

class AppLocalizations;
class QPushButton;
class QVBoxLayout;

// The common form of the secrets manager's lists: the page state frame with a column of at most
// 460 pixels, the add button first, then the rows or the empty text. The rows are made anew for
// each new list.
class SecretsListView : public QWidget
{
    Q_OBJECT
public:
    explicit SecretsListView(QWidget *parent = nullptr);

    QPushButton *addButton() const { return m_add; }
    // Widgets shown above the add button (a usage hint), kept across renders.
    void addHeader(QWidget *header);

    template<typename T>
    void render(const AsyncValue<QList<T>> &value, const AppLocalizations &l, const QString &emptyText,
                const std::function<QWidget *(const T &)> &makeRow)
    {
        m_frame->setEmptyText(emptyText);
        m_frame->render(
            value, [&l](std::exception_ptr failure) { return errorText(l, failure); },
            [this, &makeRow](const QList<T> &elements) {
                QList<QWidget *> rows;
                for (const T &element : elements)
                    rows << makeRow(element);
                showRows(rows);
                return !rows.isEmpty();
            });
    }

private:
    static QString errorText(const AppLocalizations &l, std::exception_ptr failure);
    void showRows(const QList<QWidget *> &rows);

    PageStateFrame *m_frame;
    QVBoxLayout *m_headers;
    QPushButton *m_add;
    QVBoxLayout *m_rowsHolder;
    QWidget *m_rows = nullptr;
};
