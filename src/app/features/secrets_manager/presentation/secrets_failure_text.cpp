/*
 * Builds the shown failure text by joining the common error label with failureText's result.
 */
#include "features/secrets_manager/presentation/secrets_failure_text.h"

#include "core/failure_text.h"
#include "l10n/app_localizations.h"

QString secretsFailureText(const AppLocalizations &l, std::exception_ptr failure)
{
    return l.commonLabelValue(l.commonError(), failureText(l, failure));
}
