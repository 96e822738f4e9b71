/*
 * Sends the distinct login addresses to the server and turns the answers into the affected vault
 * items; the items themselves are not among the values sent.
 */
#include "features/dark_web_monitoring/domain/dark_web_monitoring_notifier.h"

#include "features/dark_web_monitoring/data/dark_web_check.h"

QCoro::Task<> DarkWebMonitoringNotifier::checkEmails()
{
    const std::optional<QList<VaultItem>> items = loadedItems();
    if (!items)
        co_return;
    const AddressItems addresses = collectAddresses(*items);
    QStringList sent;
    for (const auto &entry : addresses)
        sent.append(entry.first);
    // The callback holds its own copy of the addresses with their items, to match the answers
    // against.
    QCoro::Task<> checking = check(
        {.path = QStringLiteral("/api/dark-web-monitoring/check"),
         .field = QStringLiteral("emails"),
         .values = sent,
         .batchSize = kBatchSize,
         .connectTimeoutMs = kConnectTimeoutMs,
         .receiveTimeoutMs = kReceiveTimeoutMs},
        [addresses](const QList<QJsonArray> &results) { return breachedItems(addresses, readEmailResults(results)); });
    co_await checking;
}
