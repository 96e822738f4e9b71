#pragma once

#include "features/vault/domain/vault_item.h"
#include "l10n/app_localizations.h"

#include <optional>

class QWidget;

// Small dialogs of the local vault page.

// "New folder": the name trimmed of surrounding blanks, or nothing when cancelled.
std::optional<QString> askFolderName(QWidget *parent, const AppLocalizations &l10n);
// "Select type": login, secure note, card or identity; nothing when cancelled.
std::optional<CipherType> askItemType(QWidget *parent, const AppLocalizations &l10n);
