/*
 * Asks the user for a folder name or an item type in a small modal dialog and returns the answer
 * directly. Each function builds its dialog on the stack and blocks in exec(), which runs a nested
 * event loop, so other events of the app are still handled while it waits. An empty optional means
 * that no choice was made.
 */
#include "features/standalone/presentation/standalone_vault_dialogs.h"

#include "core/theme/app_theme.h"
#include "core/widgets/svg_icon.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

std::optional<QString> askFolderName(QWidget *parent, const AppLocalizations &l10n)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("newFolderDialog"));
    dialog.setWindowTitle(l10n.vaultNewFolder());
    auto *column = new QVBoxLayout(&dialog);
    auto *title = new QLabel(l10n.vaultNewFolder());
    title->setFont(AppTheme::titleFont());
    column->addWidget(title);
    auto *name = new QLineEdit;
    name->setObjectName(QStringLiteral("folderNameField"));
    name->setPlaceholderText(l10n.vaultFieldName());
    name->setMinimumWidth(280);
    column->addWidget(name);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *cancel = new QPushButton(l10n.commonCancel());
    cancel->setProperty(AppTheme::kVariantProperty, "text");
    auto *save = new QPushButton(l10n.vaultSave());
    save->setObjectName(QStringLiteral("saveButton"));
    // Makes Enter in the name field press Save; Escape rejects the dialog as Cancel does.
    save->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    column->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    QObject::connect(save, &QPushButton::clicked, &dialog, &QDialog::accept);
    name->setFocus();
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // Accepting a blank field gives an empty string, not an empty optional: "  " comes back as "".
    // The caller has to test for both.
    return name->text().trimmed();
}

std::optional<CipherType> askItemType(QWidget *parent, const AppLocalizations &l10n)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("selectTypeDialog"));
    dialog.setWindowTitle(l10n.vaultSelectType());
    auto *column = new QVBoxLayout(&dialog);
    auto *title = new QLabel(l10n.vaultSelectType());
    title->setFont(AppTheme::titleFont());
    column->addWidget(title);
    // Set only by a click on one of the type buttons, so it stays empty when the dialog is closed
    // in another way.
    std::optional<CipherType> chosen;
    const QColor icon = AppTheme::scheme(parent).onSurfaceVariant;
    // The types on offer, in display order. An SSH key has a glyph in the vault list but cannot be
    // chosen here.
    const std::tuple<CipherType, QString, QString> options[] = {
        {CipherType::login, QStringLiteral("key"), l10n.vaultItemTypeLogin()},
        {CipherType::secureNote, QStringLiteral("note"), l10n.vaultItemTypeNote()},
        {CipherType::card, QStringLiteral("card"), l10n.vaultItemTypeCard()},
        {CipherType::identity, QStringLiteral("person"), l10n.vaultItemTypeIdentity()}};
    for (const auto &[type, glyph, text] : options) {
        auto *button = new QPushButton(SvgIcon::icon(glyph, icon, 20), text);
        button->setObjectName(QStringLiteral("typeOption%1").arg(int(type)));
        button->setProperty(AppTheme::kVariantProperty, "text");
        button->setStyleSheet(QStringLiteral("text-align: left; padding: 8px 12px;"));
        // Each button's handler keeps its own copy of the type, while `chosen` and the dialog are
        // captured by reference; both outlive the handlers' use because exec() returns before they
        // leave scope.
        const CipherType t = type;
        QObject::connect(button, &QPushButton::clicked, &dialog, [&dialog, &chosen, t] {
            chosen = t;
            dialog.accept();
        });
        column->addWidget(button);
    }
    // The result of exec() is not needed, since `chosen` already tells a choice from a cancel.
    dialog.exec();
    return chosen;
}
