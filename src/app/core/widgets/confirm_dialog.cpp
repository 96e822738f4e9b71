#include "core/widgets/confirm_dialog.h"

#include "core/theme/app_theme.h"
#include "l10n/app_localizations.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

bool confirmDestructive(QWidget *parent, const QString &title, const QString &message, const QString &confirmText,
                        const QString &dialogName)
{
    const auto l10n = AppLocalizations::of(parent);
    // On the heap: the page under it may go (a lock replaces it), and takes the dialog along.
    QPointer<QDialog> dialog = new QDialog(parent);
    dialog->setObjectName(dialogName);
    dialog->setWindowTitle(title);
    auto *column = new QVBoxLayout(dialog);
    auto *titleLabel = new QLabel(title);
    titleLabel->setFont(AppTheme::titleFont());
    titleLabel->setWordWrap(true);
    column->addWidget(titleLabel);
    auto *text = new QLabel(message);
    text->setWordWrap(true);
    text->setTextFormat(Qt::PlainText);
    column->addWidget(text);
    auto *row = new QHBoxLayout;
    row->addStretch();
    auto *cancel = new QPushButton(l10n->commonCancel());
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setProperty(AppTheme::kVariantProperty, "text");
    auto *confirm = new QPushButton(confirmText);
    confirm->setObjectName(QStringLiteral("confirmButton"));
    confirm->setProperty(AppTheme::kVariantProperty, "danger");
    row->addWidget(cancel);
    row->addWidget(confirm);
    column->addLayout(row);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(confirm, &QPushButton::clicked, dialog, &QDialog::accept);
    const bool confirmed = dialog->exec() == QDialog::Accepted && dialog;
    delete dialog;
    return confirmed;
}
