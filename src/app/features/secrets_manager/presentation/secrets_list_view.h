#pragma once

#include "platform/state/async_value.h"

#include <QList>
#include <QWidget>

#include <exception>
#include <functional>

class AppLocalizations;
class QLabel;
class QPushButton;
class QStackedLayout;
class QVBoxLayout;

// The common form of the secrets manager's lists: a centred progress indicator while loading, a
// centred "Error: …" after a failure, and otherwise a column of at most 460 pixels with the add
// button first, then the rows or the empty text. The rows are made anew for each new list.
class SecretsListView : public QWidget
{
    Q_OBJECT
public:
    explicit SecretsListView(QWidget *parent = nullptr);

    QPushButton *addButton() const { return m_add; }
    // Widgets shown between the add button and the rows (a usage hint), kept across renders.
    void addHeader(QWidget *header);

    template<typename T>
    void render(const AsyncValue<QList<T>> &value, const AppLocalizations &l, const QString &emptyText,
                const std::function<QWidget *(const T &)> &makeRow)
    {
        if (value.isLoading()) {
            showLoading();
        } else if (value.hasError()) {
            showError(l, value.exception());
        } else {
            QList<QWidget *> rows;
            for (const T &element : value.value())
                rows << makeRow(element);
            showRows(rows, emptyText);
        }
    }

private:
    void showLoading();
    void showError(const AppLocalizations &l, std::exception_ptr failure);
    void showRows(const QList<QWidget *> &rows, const QString &emptyText);

    QStackedLayout *m_stack;
    QWidget *m_spinner;
    QLabel *m_error;
    QWidget *m_data;
    QVBoxLayout *m_column;
    QPushButton *m_add;
    QLabel *m_empty;
    QWidget *m_rows = nullptr;
};
