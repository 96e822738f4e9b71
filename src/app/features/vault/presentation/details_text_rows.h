#pragma once

#include "features/vault/domain/login_details.h"
#include "features/vault/presentation/edit/edit_field.h"
#include "l10n/app_localizations.h"

#include <QString>

#include <optional>

// A plain text value of a kind of details as the item's page shows it and the editor edits it:
// on the page, a labelled row with a copy button while the value is not blank; in the editor, a
// field whose text is read back trimmed, a blank one as absent. Both take the name as their key
// and object name, and the label from the catalogue.
template<typename Details>
struct DetailsTextRow
{
    const char *name;
    std::optional<QString> Details::*member;
    QString (AppLocalizations::*label)() const;
    EditField::Kind input; // what the editor's field asks of the keyboard
};

// A login's plain texts, in the order they stand above its password. The password (masked, with
// its generator), the one-time code, the expiry date, the addresses and the passkeys have rows
// of their own.
inline constexpr DetailsTextRow<LoginDetails> kLoginTextRows[] = {
    {"username", &LoginDetails::username, &AppLocalizations::vaultFieldUsername, EditField::Kind::Email},
};
