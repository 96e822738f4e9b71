#include "features/secrets_manager/presentation/secrets_list_view.h"

#include "core/theme/app_theme.h"
#include "core/widgets/busy_indicator.h"
#include "core/widgets/centered_scroll_layout.h"
#include "features/secrets_manager/presentation/secrets_failure_text.h"
#include "l10n/app_localizations.h"

#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

SecretsListView::SecretsListView(QWidget *parent) : QWidget(parent)
{
    m_stack = new QStackedLayout(this);
    m_spinner = BusyIndicator::centredPage();
    m_stack->addWidget(m_spinner);
    m_error = new QLabel;
    m_error->setObjectName(QStringLiteral("listError"));
    m_error->setAlignment(Qt::AlignCenter);
    m_error->setWordWrap(true);
    m_error->setTextFormat(Qt::PlainText);
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_stack->addWidget(m_error);

    auto *column = new QWidget;
    m_column = new QVBoxLayout(column);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(10);
    m_add = new QPushButton;
    m_add->setObjectName(QStringLiteral("addButton"));
    m_column->addWidget(m_add, 0, Qt::AlignLeft);
    m_empty = new QLabel;
    m_empty->setObjectName(QStringLiteral("emptyText"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setProperty(AppTheme::kRoleProperty, "muted");
    m_column->addWidget(m_empty);
    m_column->addStretch();
    m_data = new CenteredScrollLayout(column, nullptr, 460, QMargins(16, 16, 16, 24));
    m_stack->addWidget(m_data);
}

void SecretsListView::addHeader(QWidget *header)
{
    m_column->insertWidget(m_column->indexOf(m_add), header);
}

void SecretsListView::showLoading()
{
    m_stack->setCurrentWidget(m_spinner);
}

void SecretsListView::showError(const AppLocalizations &l, std::exception_ptr failure)
{
    m_error->setText(secretsFailureText(l, failure));
    m_stack->setCurrentWidget(m_error);
}

void SecretsListView::showRows(const QList<QWidget *> &rows, const QString &emptyText)
{
    if (m_rows) {
        // A row may be the sender of the change that brought the new list.
        m_rows->hide();
        m_rows->setParent(nullptr);
        m_rows->deleteLater();
    }
    m_rows = new QWidget;
    auto *layout = new QVBoxLayout(m_rows);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    for (QWidget *row : rows)
        layout->addWidget(row);
    m_column->insertWidget(m_column->indexOf(m_empty) + 1, m_rows);
    m_empty->setText(emptyText);
    m_empty->setVisible(rows.isEmpty());
    m_stack->setCurrentWidget(m_data);
}
