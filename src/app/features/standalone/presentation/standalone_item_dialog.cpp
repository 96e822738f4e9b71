/*
 * Builds the dialogs for naming a folder, choosing an item type and editing an item. The first two
 * block in exec and return the answer, or nothing when dismissed. The editor opens without
 * blocking and hands its result to the caller's `save`: the button's handler collects the fields,
 * standaloneEditedItem merges them into a copy of the item, and the dialog closes only once the
 * save has succeeded. Object names identify dialogs and fields independently of the translated
 * texts.
 */
#include "features/standalone/presentation/standalone_item_dialog.h"

#include "core/errors.h"
#include "core/theme/app_theme.h"
#include "core/widgets/svg_icon.h"

#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// A coded exception brings its own display text; any other falls back to what(), read as UTF-8.
QString errorText(const std::exception &e)
{
    if (const auto *coded = dynamic_cast<const CodedException *>(&e))
        return coded->displayText();
    return QString::fromUtf8(e.what());
}

} // namespace

std::optional<QString> askFolderName(QWidget *parent, const AppLocalizations &l10n)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("newFolderDialog"));
    dialog.setWindowTitle(l10n.vaultNewFolder());
    // Widgets created without a parent below become the dialog's children through this layout and
    // are destroyed with it.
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
    save->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    column->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    QObject::connect(save, &QPushButton::clicked, &dialog, &QDialog::accept);
    name->setFocus();
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // Accepting a blank field returns an empty string, not nullopt, so the caller has to tell an
    // empty name from a cancel.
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
    // The click handlers write to this local by reference, which works because exec returns only
    // after the dialog has ended.
    std::optional<CipherType> chosen;
    const QColor icon = AppTheme::scheme(parent).onSurfaceVariant;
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
        // The handler runs after this pass of the loop is over, so it captures the type by value.
        const CipherType t = type;
        QObject::connect(button, &QPushButton::clicked, &dialog, [&dialog, &chosen, t] {
            chosen = t;
            dialog.accept();
        });
        column->addWidget(button);
    }
    // The result code is not needed: only an option's click sets `chosen`, so closing the dialog
    // in another way returns nothing.
    dialog.exec();
    return chosen;
}

VaultItem standaloneEditedItem(const VaultItem &item, const QString &name, const QString &username,
                               const QString &password, const QString &uri, const QString &notes)
{
    // Starting from a copy keeps whatever the form does not show, such as the id and the folder.
    VaultItem edited = item;
    edited.name = name.trimmed();
    // Notes are kept as typed, without trimming; empty notes become absent.
    edited.notes = notes.isEmpty() ? std::nullopt : std::optional(notes);
    if (item.type == CipherType::login) {
        LoginDetails login = item.login.value_or(LoginDetails{});
        // An empty field leaves an absent value absent.
        if (!username.isEmpty() || login.username)
            login.username = username;
        // Clearing a password that existed stores an empty string rather than removing the value;
        // the username behaves the same way.
        if (!password.isEmpty() || login.password)
            login.password = password;
        // Only the first URI is edited here; further ones stay as they were.
        if (!login.uris.isEmpty()) {
            // With URIs "a" and "b", an empty field leaves only "b", which the next edit then
            // shows as the first. Typing "c" gives "c" and "b".
            if (uri.trimmed().isEmpty())
                login.uris.removeFirst();
            else
                login.uris[0] = uri.trimmed();
        } else if (!uri.trimmed().isEmpty()) {
            login.uris.append(uri.trimmed());
        }
        edited.login = login;
    }
    // The date is renewed on each call, even when no field differs.
    edited.revisionDate = QDateTime::currentDateTime();
    return edited;
}

// Returns while the dialog is still open, so the outcome reaches the caller only through `save`.
// The dialog lives on the heap and deletes itself when closed.
void editStandaloneItem(QWidget *parent, const AppLocalizations &l10n, const VaultItem &item,
                        std::function<QCoro::Task<>(const VaultItem &)> save)
{
    auto *dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("itemEditDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(item.id.isEmpty() ? l10n.vaultSelectType() : item.name);
    dialog->setMinimumWidth(420);
    auto *column = new QVBoxLayout(dialog);
    auto *form = new QFormLayout;
    auto field = [&](const QString &label, const QString &value, const char *objectName) {
        auto *edit = new QLineEdit(value);
        edit->setObjectName(QLatin1String(objectName));
        form->addRow(label, edit);
        return edit;
    };
    QLineEdit *name = field(l10n.vaultFieldName(), item.name, "nameField");
    // These stay null for types other than login. The handler then passes empty strings, which
    // standaloneEditedItem ignores for such items.
    QLineEdit *username = nullptr, *password = nullptr, *uri = nullptr;
    if (item.type == CipherType::login) {
        const LoginDetails login = item.login.value_or(LoginDetails{});
        username = field(l10n.vaultFieldUsername(), login.username.value_or(QString()), "usernameField");
        password = field(l10n.vaultFieldPassword(), login.password.value_or(QString()), "passwordField");
        password->setEchoMode(QLineEdit::Password);
        // value(0) gives an empty string when the item has no URI.
        uri = field(l10n.vaultFieldUris(), login.uris.value(0), "uriField");
    }
    auto *notes = new QPlainTextEdit(item.notes.value_or(QString()));
    notes->setObjectName(QStringLiteral("notesField"));
    notes->setMaximumHeight(100);
    form->addRow(l10n.vaultFieldNotes(), notes);
    column->addLayout(form);
    auto *error = new QLabel;
    error->setObjectName(QStringLiteral("saveError"));
    error->setProperty(AppTheme::kRoleProperty, "error-text");
    error->setWordWrap(true);
    error->hide();
    column->addWidget(error);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *cancel = new QPushButton(l10n.commonCancel());
    cancel->setProperty(AppTheme::kVariantProperty, "text");
    auto *saveButton = new QPushButton(l10n.vaultSave());
    saveButton->setObjectName(QStringLiteral("saveButton"));
    saveButton->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(saveButton);
    column->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // Captures by value, because the arguments of this function are gone when the button is
    // clicked; the item and `save` are copied into the handler.
    QObject::connect(saveButton, &QPushButton::clicked, dialog, [=]() {
        const VaultItem edited = standaloneEditedItem(item, name->text(), username ? username->text() : QString(),
                                                      password ? password->text() : QString(),
                                                      uri ? uri->text() : QString(), notes->toPlainText());
        // Disabled until the save ends, so that a second click cannot start another one.
        saveButton->setEnabled(false);
        error->hide();
        // The lambda captures nothing and takes all it needs as parameters: those are kept in the
        // coroutine's frame, while captures would vanish with the temporary lambda at the first
        // suspension.
        [](QPointer<QDialog> dialog, QPushButton *button, QLabel *error,
           QCoro::Task<> task) -> QCoro::Task<> {
            try {
                co_await std::move(task);
            } catch (const std::exception &e) {
                // The user may have closed the dialog during the save. The label and button are
                // its children, so they may be touched only while it exists. After a failure the
                // typed values remain, and the button is enabled for another try.
                if (dialog) {
                    error->setText(errorText(e));
                    error->show();
                    button->setEnabled(true);
                }
                co_return;
            }
            if (dialog)
                dialog->accept();
        }(dialog, saveButton, error, save(edited));
    });
    // Shows the dialog as a window modal one and returns at once, unlike exec.
    dialog->open();
    name->setFocus();
}
