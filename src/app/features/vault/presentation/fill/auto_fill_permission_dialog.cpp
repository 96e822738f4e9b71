/*
 * Builds a dialog with a heading, an explanation and two buttons, and reports the choice as the
 * dialog's result code. Each button ends it through done() with its own Answer, while Escape or
 * the window's close button gives QDialog::Rejected, which is Neither.
 */
#include "features/vault/presentation/fill/auto_fill_permission_dialog.h"

#include "core/theme/app_theme.h"
#include "l10n/app_localizations.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

AutoFillPermissionDialog::AutoFillPermissionDialog(QWidget *parent) : QDialog(parent)
{
    const auto l = AppLocalizations::of(parent);
    // The dialog deletes itself once closed, so the answer has to be taken from its finished
    // signal, not read from the object later.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("autoFillPermissionDialog"));
    setWindowTitle(l->autoFillPermissionTitle());
    setMinimumWidth(360);
    setMaximumWidth(520);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(12);
    auto *heading = new QLabel(l->autoFillPermissionTitle(), this);
    heading->setObjectName(QStringLiteral("dialogTitle"));
    heading->setFont(AppTheme::titleFont(18));
    heading->setWordWrap(true);
    layout->addWidget(heading);
    auto *body = new QLabel(l->autoFillPermissionMessageLinux(), this);
    body->setObjectName(QStringLiteral("dialogText"));
    body->setWordWrap(true);
    layout->addWidget(body);

    auto *row = new QHBoxLayout;
    row->addStretch();
    auto *useCopy = new QPushButton(l->autoFillPermissionDismiss(), this);
    useCopy->setObjectName(QStringLiteral("useCopy"));
    useCopy->setProperty(AppTheme::kVariantProperty, "text");
    // With auto-default off on both buttons, Enter picks neither answer by accident.
    useCopy->setAutoDefault(false);
    auto *grant = new QPushButton(l->autoFillPermissionGrantLinux(), this);
    grant->setObjectName(QStringLiteral("grant"));
    grant->setProperty(AppTheme::kVariantProperty, "filled");
    grant->setAutoDefault(false);
    row->addWidget(useCopy);
    row->addWidget(grant);
    layout->addLayout(row);
    // UseCopy is 2, neither Accepted nor Rejected, so Qt reports it through finished(2) alone.
    connect(useCopy, &QPushButton::clicked, this, [this] { done(UseCopy); });
    connect(grant, &QPushButton::clicked, this, [this] { done(Grant); });
}
