/*
 * Lays out a list page as a header column above a rows column, both inside a PageStateFrame. The
 * header column is built once and stays, while showRows replaces the whole rows widget for each
 * list that the render template hands it. Failures take their text from secretsFailureText.
 */
#include "features/secrets_manager/presentation/secrets_list_view.h"

#include "features/secrets_manager/presentation/secrets_failure_text.h"

#include <QPushButton>
#include <QVBoxLayout>

SecretsListView::SecretsListView(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *headers = new QWidget;
    m_headers = new QVBoxLayout(headers);
    m_headers->setContentsMargins(0, 0, 0, 0);
    m_headers->setSpacing(10);
    m_add = new QPushButton;
    m_add->setObjectName(QStringLiteral("addButton"));
    m_headers->addWidget(m_add, 0, Qt::AlignLeft);
    auto *rows = new QWidget;
    m_rowsHolder = new QVBoxLayout(rows);
    m_rowsHolder->setContentsMargins(0, 0, 0, 0);
    m_frame = new PageStateFrame(rows, {.maxWidth = 460, .margins = QMargins(16, 16, 16, 24), .spacing = 10},
                                 {.error = QStringLiteral("listError")});
    m_frame->addHeader(headers);
    layout->addWidget(m_frame);
}

void SecretsListView::addHeader(QWidget *header)
{
    // Inserting at the add button's index pushes the button down by one, so headers keep the order
    // of the calls: the first goes to 0, the second to 1, and the button ends at 2.
    m_headers->insertWidget(m_headers->indexOf(m_add), header);
}

QString SecretsListView::errorText(const AppLocalizations &l, std::exception_ptr failure)
{
    return secretsFailureText(l, failure);
}

void SecretsListView::showRows(const QList<QWidget *> &rows)
{
    if (m_rows) {
        // A row may be the sender of the change that brought the new list.
        m_rows->hide();
        // Losing its parent takes the old column out of the layout at once, while its deletion
        // waits for the event loop.
        m_rows->setParent(nullptr);
        m_rows->deleteLater();
    }
    m_rows = new QWidget;
    auto *layout = new QVBoxLayout(m_rows);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    for (QWidget *row : rows)
        layout->addWidget(row);
    m_rowsHolder->addWidget(m_rows);
}
