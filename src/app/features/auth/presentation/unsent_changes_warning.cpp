#include "features/auth/presentation/unsent_changes_warning.h"

#include "l10n/app_localizations.h"

#include <QStringList>

QString unsentChangesWarning(const AppLocalizations &l, const UnsentChanges &changes)
{
    // One paragraph for each kind, so that each count stays a sentence of the catalogue.
    QStringList paragraphs;
    if (changes.waiting > 0)
        paragraphs << l.vaultLogoutUnsentWaiting(changes.waiting);
    if (changes.refused > 0)
        paragraphs << l.vaultLogoutUnsentRefused(changes.refused);
    paragraphs << l.vaultLogoutUnsentNote(changes.waiting + changes.refused);
    return paragraphs.join(QStringLiteral("\n\n"));
}
