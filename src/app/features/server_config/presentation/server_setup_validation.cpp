/*
 * Decides whether the texts of the address and pin fields are acceptable; an empty text passes in
 * both.
 */
#include "features/server_config/presentation/server_setup_validation.h"

#include <QUrl>

bool isValidServerUrl(const QString &text)
{
    if (text.isEmpty())
        return true;
    // StrictMode rejects malformed input instead of repairing it. "nas.local/api" parses as a
    // relative path and is refused for its missing scheme.
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && !url.scheme().isEmpty();
}

bool isValidCertificatePin(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return true;
    QString digits = trimmed;
    // 32 pairs joined by colons are 95 characters and shrink to 64; other separators stay and fail
    // the checks below.
    digits.remove(QLatin1Char(':')).remove(QLatin1Char(' '));
    if (digits.size() != 64)
        return false;
    return std::all_of(digits.cbegin(), digits.cend(), [](QChar c) {
        return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
               || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
    });
}
