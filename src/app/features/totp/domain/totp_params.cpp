#include "features/totp/domain/totp_params.h"

#include <QUrl>
#include <QUrlQuery>

#include <limits>

namespace {

// A period or digit count that is missing or not a decimal integer falls back to the default;
// so does one that no code can be made with (a period below 1 would stop the countdown, and
// a truncated HMAC value never has more than 10 digits).
int readInt(const QUrlQuery &query, const QString &key, int fallback, int min, int max)
{
    if (!query.hasQueryItem(key))
        return fallback;
    bool ok = false;
    const int value = query.queryItemValue(key, QUrl::FullyDecoded).toInt(&ok);
    return ok && value >= min && value <= max ? value : fallback;
}

} // namespace

TotpAlgorithm TotpParams::algorithmFromString(const QString &name)
{
    const QString upper = name.toUpper();
    if (upper == QLatin1String("SHA256"))
        return TotpAlgorithm::Sha256;
    if (upper == QLatin1String("SHA512"))
        return TotpAlgorithm::Sha512;
    return TotpAlgorithm::Sha1;
}

TotpParams TotpParams::parse(const QString &totp)
{
    TotpParams params;
    const QString trimmed = totp.trimmed();
    if (!trimmed.toLower().startsWith(QLatin1String("otpauth://"))) {
        params.secret = trimmed;
        return params;
    }
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid())
        return params;
    const QUrlQuery query(url);
    if (query.hasQueryItem(QStringLiteral("secret")))
        params.secret = query.queryItemValue(QStringLiteral("secret"), QUrl::FullyDecoded);
    params.period = readInt(query, QStringLiteral("period"), 30, 1, std::numeric_limits<int>::max());
    params.digits = readInt(query, QStringLiteral("digits"), 6, 1, 10);
    params.algorithm = algorithmFromString(query.queryItemValue(QStringLiteral("algorithm"), QUrl::FullyDecoded));
    return params;
}
