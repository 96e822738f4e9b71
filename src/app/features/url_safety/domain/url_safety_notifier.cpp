/*
 * Checks the URIs of the loaded vault's logins with the server and answers questions about single
 * URIs from the report held. checkUrls passes the request and the reading of its results to the
 * base class's check.
 */
#include "features/url_safety/domain/url_safety_notifier.h"

#include "features/url_safety/data/url_safety_check.h"

std::optional<UrlThreatType> UrlSafetyNotifier::threatTypeFor(const QString &url) const
{
    if (!state().hasValue())
        return std::nullopt;
    const std::optional<UrlCheckEntry> entry = state().value().entryFor(url);
    return entry ? entry->threatType : std::nullopt;
}

bool UrlSafetyNotifier::isUrlFlagged(const QString &url) const
{
    // The report lists unsafe verdicts only, so finding an entry is enough.
    return state().hasValue() && state().value().entryFor(url).has_value();
}

QCoro::Task<> UrlSafetyNotifier::checkUrls()
{
    const std::optional<QList<VaultItem>> items = loadedItems();
    // Without loaded items the check ends before any request.
    if (!items)
        co_return;
    const UriCandidates candidates = collectUris(*items);
    HttpRequestOptions options;
    options.sendTimeoutMs = kSendTimeoutMs;
    options.receiveTimeoutMs = kReceiveTimeoutMs;
    // The callback holds its own copy of the candidates, so positions still fit their items if the
    // vault changes meanwhile.
    QCoro::Task<> checking = check(
        {.path = QStringLiteral("/api/url-safety/check"),
         .field = QStringLiteral("urls"),
         .values = candidates.uriTexts(),
         .batchSize = kBatchSize,
         .connectTimeoutMs = kConnectTimeoutMs,
         .receiveTimeoutMs = kReceiveTimeoutMs,
         .options = options},
        [candidates](const QList<QJsonArray> &results) { return flaggedItems(candidates, readUrlResults(results)); });
    co_await checking;
}
