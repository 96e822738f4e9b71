#include "features/dark_web_monitoring/domain/dark_web_monitoring_notifier.h"

#include "core/network/http_client_provider.h"
#include "core/network/product_api.h"
#include "core/storage/secure_storage_service.h"
#include "features/dark_web_monitoring/data/dark_web_check.h"
#include "features/server_vault/domain/server_vault_notifier.h"
#include "features/vault/domain/vault_session_end.h"

#include <QPointer>

QCoro::Task<DarkWebMonitoringReport> DarkWebMonitoringNotifier::build()
{
    onServerVaultSessionEnd(ref(), [this] {
        ++m_generation;
        ref().invalidateSelf();
    });
    co_return DarkWebMonitoringReport();
}

QCoro::Task<> DarkWebMonitoringNotifier::checkEmails()
{
    const ServerVaultState vault = ref().read(serverVaultNotifierProvider);
    const ServerVaultStateLoaded *loaded = loadedState(vault);
    if (!loaded)
        co_return;
    const quint64 generation = m_generation;
    QPointer<DarkWebMonitoringNotifier> self(this);
    const AddressItems addresses = collectAddresses(loaded->items());
    const auto shared = ref().read(httpClientProvider).shared_from_this();
    SecureStorageService &storage = ref().read(secureStorageProvider);
    setState(AsyncValue<DarkWebMonitoringReport>::loading());

    AsyncValue<DarkWebMonitoringReport> next;
    try {
        QCoro::Task<std::optional<QString>> reading = storage.getAccessToken();
        const std::optional<QString> token = co_await reading;
        DarkWebMonitoringReport report;
        if (token) {
            report.checked = true;
            report.checkedCount = int(addresses.size());
            if (!addresses.isEmpty()) {
                QStringList sent;
                for (const auto &entry : addresses)
                    sent.append(entry.first);
                auto client = productCheckClient(*shared, *token, kConnectTimeoutMs, kReceiveTimeoutMs);
                QCoro::Task<QList<QJsonArray>> posting = postInBatches(client,
                                                                       QStringLiteral("/api/dark-web-monitoring/check"),
                                                                       QStringLiteral("emails"), sent, kBatchSize);
                const QList<QJsonArray> results = co_await posting;
                report.items = breachedItems(addresses, readEmailResults(results));
            }
        }
        next = AsyncValue<DarkWebMonitoringReport>::data(std::move(report));
    } catch (...) {
        next = AsyncValue<DarkWebMonitoringReport>::error(std::current_exception());
    }
    if (self && generation == m_generation)
        setState(std::move(next));
}
