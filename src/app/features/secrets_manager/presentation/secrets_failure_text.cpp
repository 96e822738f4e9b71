#include "features/secrets_manager/presentation/secrets_failure_text.h"

#include "core/errors.h"
#include "l10n/app_localizations.h"

QString secretsFailureText(const AppLocalizations &l, std::exception_ptr failure)
{
    QString text = displayTextOf(failure);
    try {
        std::rethrow_exception(failure);
    } catch (const CodedException &coded) {
        if (coded.code() == u"machine_account_token_missing")
            text = l.secretsTokenMissing();
    } catch (...) {
    }
    return l.commonError() + QStringLiteral(": ") + text;
}
