/*
 * Turns the key table into live shortcuts on the vault screen and offers the type chooser that
 * starts a new item. The constructor walks buildVaultShortcutMap() once: act() makes the closure
 * for a command and bind() hangs it on a QShortcut owned by the screen. The container and the
 * browsing state are held by reference, so both must outlive those shortcuts. The two actions are
 * copied when the shortcuts are bound, so later changes to the caller's copy have no effect.
 */
#include "features/vault/presentation/vault_shortcuts.h"

#include "core/widgets/choice_dialog.h"
#include "core/widgets/localized.h"
#include "core/widgets/overlay_page.h"
#include "features/vault/presentation/shortcuts_help_dialog.h"
#include "features/vault/presentation/vault_categories.h"
#include "features/vault/presentation/vault_in_use.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QShortcut>
#include <QWidget>

// Ten entries give eleven shortcuts, since the constructor binds ShowHelp a second time.
QList<VaultShortcut> buildVaultShortcutMap()
{
    using C = VaultShortcutCommand;
    return {
        {QKeySequence(Qt::CTRL | Qt::Key_F), C::FocusSearch}, {QKeySequence(Qt::META | Qt::Key_F), C::FocusSearch},
        {QKeySequence(Qt::CTRL | Qt::Key_N), C::NewItem},     {QKeySequence(Qt::META | Qt::Key_N), C::NewItem},
        {QKeySequence(Qt::CTRL | Qt::Key_R), C::Sync},        {QKeySequence(Qt::META | Qt::Key_R), C::Sync},
        {QKeySequence(Qt::CTRL | Qt::Key_L), C::Lock},        {QKeySequence(Qt::META | Qt::Key_L), C::Lock},
        {QKeySequence(Qt::Key_Escape), C::ClearSelection},    {QKeySequence(Qt::SHIFT | Qt::Key_Slash), C::ShowHelp},
    };
}

QDialog *showNewVaultItemDialog(QWidget *parent, std::function<void(CipherType)> chosen)
{
    // Without a localisation scope above the parent no dialog opens and the caller gets null.
    const auto l = AppLocalizations::of(parent);
    if (!l)
        return nullptr;
    static const QList<CipherType> types{CipherType::Login, CipherType::SecureNote, CipherType::Card,
                                         CipherType::Identity};
    // The answer is an index into the same list the choices were made from, so index 2 gives Card.
    // The list is static, which lets the callback read it without capturing it.
    QDialog *dialog = SmallDialogs::choose(parent, l->vaultSelectType(), newItemTypeChoices(*l, types),
                                           [chosen](int index, QDialog *) { chosen(types.value(index)); });
    dialog->setObjectName(QStringLiteral("newItemDialog"));
    return dialog;
}

VaultShortcutsWrapper::VaultShortcutsWrapper(QWidget *screen, QLineEdit *searchField, ProviderContainer &container,
                                             VaultBrowsing &browsing, Actions actions)
    : QObject(screen)
{
    const auto bind = [screen](QKeySequence keys, std::function<void()> action) {
        auto *shortcut = new QShortcut(keys, screen);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        shortcut->setAutoRepeat(true);
        QObject::connect(shortcut, &QShortcut::activated, screen, action);
        // Pages opened over the screen keep their keys (Escape included) to themselves.
        QObject::connect(qApp, &QApplication::focusChanged, shortcut, [screen, shortcut](QWidget *, QWidget *now) {
            shortcut->setEnabled(!OverlayPage::isOnOverlay(screen, now));
        });
    };
    const auto act = [=, &container, &browsing](VaultShortcutCommand command) -> std::function<void()> {
        switch (command) {
        case VaultShortcutCommand::FocusSearch:
            return [searchField] { searchField->setFocus(Qt::ShortcutFocusReason); };
        case VaultShortcutCommand::NewItem:
            return [screen, newItem = actions.newItem] {
                // The screen can go while the dialog is still waiting; the choice is then dropped.
                QPointer<QWidget> alive(screen);
                showNewVaultItemDialog(screen, [alive, newItem](CipherType type) {
                    if (alive)
                        newItem(type);
                });
            };
        case VaultShortcutCommand::Sync: return [&container] { startVaultSync(container.read(vaultStoreProvider)); };
        case VaultShortcutCommand::Lock: return actions.lock;
        case VaultShortcutCommand::ClearSelection:
            // The multi-selection goes first; the selected item with the next Escape.
            return [&browsing] {
                // One copy of the view serves both tests. Before the vault is loaded, Escape takes
                // the other branch.
                if (const VaultPageView view = browsing.view(); view.isLoaded() && view.isMultiSelectMode())
                    browsing.clearBulkSelection();
                else
                    browsing.selectItem(std::nullopt);
            };
        case VaultShortcutCommand::ShowHelp: return [screen] { showShortcutsHelpDialog(screen); };
        }
        // The switch has no default case, so the compiler can warn about a command left out of it.
        return {};
    };
    for (const VaultShortcut &shortcut : buildVaultShortcutMap()) {
        bind(shortcut.keys, act(shortcut.command));
        // Shift with the slash key arrives as Shift+? wherever the layout puts "?" there.
        if (shortcut.command == VaultShortcutCommand::ShowHelp)
            bind(QKeySequence(Qt::SHIFT | Qt::Key_Question), act(shortcut.command));
    }
}
