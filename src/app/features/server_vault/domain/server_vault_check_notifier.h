#pragma once

#include "core/network/http_client_provider.h"
#include "core/network/product_api.h"
#include "core/storage/secure_storage_service.h"
#include "features/server_vault/domain/server_vault_notifier.h"
#include "features/vault/domain/vault_session_end.h"
#include "foundation/state/state.h"

#include <QPointer>

#include <functional>

// A check of the server vault's items by one of the configured server's services: values taken
// from the items go out in batches with the signed-in account's token, and the answers name the
// items the report lists. Runs only on request; the report stays until the next check, and a
// failure talking to the server becomes the error state. A lock or sign-out drops the report (it
// names vault items), and a check that ends after one publishes nothing.
//
// `Report` holds `checked` (false before any check and after one without a stored token),
// `checkedCount` (the values sent) and `items`.
template<typename Report>
class ServerVaultCheckNotifier : public AsyncNotifier<Report>
{
protected:
    using Items = decltype(Report::items);

    // What one check sends: `values` under `field` to `path`, `batchSize` at a time.
    struct Request
    {
        QString path;
        QString field;
        QStringList values;
        int batchSize = 0;
        int connectTimeoutMs = 0;
        int receiveTimeoutMs = 0;
        HttpRequestOptions options;
    };

    QCoro::Task<Report> build() override
    {
        onServerVaultSessionEnd(this->ref(), [this] {
            ++m_generation;
            this->ref().invalidateSelf();
        });
        co_return Report();
    }

    // The vault's items while it is loaded.
    std::optional<QList<VaultItem>> loadedItems() const
    {
        const ServerVaultState vault = this->ref().read(serverVaultNotifierProvider);
        const ServerVaultStateLoaded *loaded = loadedState(vault);
        return loaded ? std::optional(loaded->items()) : std::nullopt;
    }

    // Sends the request and reads the answers' "results" arrays into the report's items.
    QCoro::Task<> check(Request request, std::function<Items(const QList<QJsonArray> &)> read)
    {
        const quint64 generation = m_generation;
        QPointer<ServerVaultCheckNotifier> self(this);
        const auto shared = this->ref().read(httpClientProvider).shared_from_this();
        SecureStorageService &storage = this->ref().read(secureStorageProvider);
        this->setState(AsyncValue<Report>::loading());

        AsyncValue<Report> next;
        try {
            QCoro::Task<std::optional<QString>> reading = storage.getAccessToken();
            const std::optional<QString> token = co_await reading;
            Report report;
            if (token) {
                report.checked = true;
                report.checkedCount = int(request.values.size());
                if (!request.values.isEmpty()) {
                    auto client = productCheckClient(*shared, *token, request.connectTimeoutMs,
                                                     request.receiveTimeoutMs);
                    QCoro::Task<QList<QJsonArray>> posting = postInBatches(
                        client, request.path, request.field, request.values, request.batchSize, request.options);
                    const QList<QJsonArray> results = co_await posting;
                    report.items = read(results);
                }
            }
            next = AsyncValue<Report>::data(std::move(report));
        } catch (...) {
            next = AsyncValue<Report>::error(std::current_exception());
        }
        if (self && generation == m_generation)
            this->setState(std::move(next));
    }

private:
    quint64 m_generation = 0;
};
