#pragma once

#include "features/vault/domain/vault_item.h"
#include "l10n/app_localizations.h"

#include <QCoroTask>

#include <functional>
#include <optional>

class QWidget;

// Small dialogs of the local vault page.

// "New folder": the name trimmed of surrounding blanks, or nothing when cancelled.
std::optional<QString> askFolderName(QWidget *parent, const AppLocalizations &l10n);
// "Select type": login, secure note, card or identity; nothing when cancelled.
std::optional<CipherType> askItemType(QWidget *parent, const AppLocalizations &l10n);
// A compact editor for an item's name and notes, and for a login's username, password and
// first URI; the other details of the item are kept. It stays open while `save` runs and shows
// the error's text when it fails; it closes after a successful save.
void editStandaloneItem(QWidget *parent, const AppLocalizations &l10n, const VaultItem &item,
                        std::function<QCoro::Task<>(const VaultItem &)> save);
// The item as edited in the form's fields.
VaultItem standaloneEditedItem(const VaultItem &item, const QString &name, const QString &username,
                               const QString &password, const QString &uri, const QString &notes);
