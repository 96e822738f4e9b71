/*
 * Turns a finished probe of the two server URLs into a readable string and into the choice of the
 * URL to use first.
 */
#include "features/server_config/data/connectivity_result.h"

namespace {

QString text(const std::optional<int> &value)
{
    return value ? QString::number(*value) : QStringLiteral("null");
}

QString text(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

QString ConnectivityResult::toString() const
{
    return QStringLiteral("ConnectivityResult(internalLatencyMs: ") + text(internalLatencyMs)
           + QStringLiteral(", externalLatencyMs: ") + text(externalLatencyMs) + QStringLiteral(", internalReachable: ")
           + text(internalReachable) + QStringLiteral(", externalReachable: ") + text(externalReachable)
           + QLatin1Char(')');
}

std::optional<QString> chooseActiveUrl(const ConnectivityResult &result, const QString &internalUrl,
                                       const QString &externalUrl)
{
    // Stands in for the missing latency of a reachable URL, so a measured one below 9999 ms wins:
    // an internal URL without a value against an external one at 40 ms compares 9999 <= 40 and
    // gives the external URL. Two missing values tie, which gives the internal one.
    constexpr int kUnknownLatencyMs = 9999;
    if (result.internalReachable && result.externalReachable) {
        return result.internalLatencyMs.value_or(kUnknownLatencyMs)
                       <= result.externalLatencyMs.value_or(kUnknownLatencyMs)
                   ? internalUrl
                   : externalUrl;
    }
    if (result.internalReachable)
        return internalUrl;
    if (result.externalReachable)
        return externalUrl;
    return std::nullopt;
}
