#pragma once

#include "features/vault/domain/cipher_type.h"

#include <QKeySequence>
#include <QList>
#include <QObject>

#include <functional>

class QDialog;
class QLineEdit;
class ProviderContainer;
class VaultBrowsing;
class QWidget;

// What a key of the vault screen asks for.
enum class VaultShortcutCommand { FocusSearch, NewItem, Sync, Lock, ClearSelection, ShowHelp };

struct VaultShortcut
{
    QKeySequence keys;
    VaultShortcutCommand command;
};

// The vault screen's keys, in order. The Control and the Meta (Command) forms both work on
// every platform; a key held down acts again on every repeat.
QList<VaultShortcut> buildVaultShortcutMap();

// Binds the key table to the vault screen: the keys act while the focus is anywhere inside it,
// not while a dialog or a page opened over it has the focus. Each action reads the vault as it
// is when the key is pressed.
class VaultShortcutsWrapper : public QObject
{
    Q_OBJECT
public:
    struct Actions
    {
        std::function<void()> lock;
        std::function<void(CipherType)> newItem; // opens the item editor on a new item
    };

    // `container` gives the vault in use, `browsing` the screen's filter and selection (it outlives
    // the screen's keys).
    VaultShortcutsWrapper(QWidget *screen, QLineEdit *searchField, ProviderContainer &container,
                          VaultBrowsing &browsing, Actions actions);
};

// "Select type": login, secure note, card, identity (no SSH key); a choice calls `chosen`,
// dismissing it does nothing.
QDialog *showNewVaultItemDialog(QWidget *parent, std::function<void(CipherType)> chosen);
