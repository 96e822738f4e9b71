#include "features/url_safety/domain/url_safety_notifier.h"

#include "core/network/http_client_provider.h"
#include "core/network/product_api.h"
#include "core/storage/secure_storage_service.h"
#include "features/server_vault/domain/server_vault_notifier.h"
#include "features/url_safety/data/url_safety_check.h"
#include "features/vault/domain/vault_session_end.h"

#include <QPointer>

QCoro::Task<UrlSafetyReport> UrlSafetyNotifier::build()
{
    onServerVaultSessionEnd(ref(), [this] {
        ++m_generation;
        ref().invalidateSelf();
    });
    co_return UrlSafetyReport();
}

std::optional<UrlThreatType> UrlSafetyNotifier::threatTypeFor(const QString &url) const
{
    if (!state().hasValue())
        return std::nullopt;
    const std::optional<UrlCheckEntry> entry = state().value().entryFor(url);
    return entry ? entry->threatType : std::nullopt;
}

bool UrlSafetyNotifier::isUrlFlagged(const QString &url) const
{
    return state().hasValue() && state().value().entryFor(url).has_value();
}

QCoro::Task<> UrlSafetyNotifier::checkUrls()
{
    const ServerVaultState vault = ref().read(serverVaultNotifierProvider);
    const ServerVaultStateLoaded *loaded = loadedState(vault);
    if (!loaded)
        co_return;
    const quint64 generation = m_generation;
    QPointer<UrlSafetyNotifier> self(this);
    const UriCandidates candidates = collectUris(loaded->items());
    const auto shared = ref().read(httpClientProvider).shared_from_this();
    SecureStorageService &storage = ref().read(secureStorageProvider);
    setState(AsyncValue<UrlSafetyReport>::loading());

    AsyncValue<UrlSafetyReport> next;
    try {
        QCoro::Task<std::optional<QString>> reading = storage.getAccessToken();
        const std::optional<QString> token = co_await reading;
        UrlSafetyReport report;
        if (token) {
            report.checked = true;
            report.checkedCount = int(candidates.uris.size());
            if (!candidates.uris.isEmpty()) {
                auto client = productCheckClient(*shared, *token, kConnectTimeoutMs, kReceiveTimeoutMs);
                HttpRequestOptions options;
                options.sendTimeoutMs = kSendTimeoutMs;
                options.receiveTimeoutMs = kReceiveTimeoutMs;
                QCoro::Task<QList<QJsonArray>> posting = postInBatches(client, QStringLiteral("/api/url-safety/check"),
                                                                       QStringLiteral("urls"), candidates.uriTexts(),
                                                                       kBatchSize, options);
                const QList<QJsonArray> results = co_await posting;
                report.items = flaggedItems(candidates, readUrlResults(results));
            }
        }
        next = AsyncValue<UrlSafetyReport>::data(std::move(report));
    } catch (...) {
        next = AsyncValue<UrlSafetyReport>::error(std::current_exception());
    }
    if (self && generation == m_generation)
        setState(std::move(next));
}
