#pragma once

#include "features/server_vault/domain/server_vault_check_notifier.h"
#include "features/url_safety/domain/url_safety_report.h"

#include <QCoro/QCoroTask>

// Asks the configured server whether the URIs of the vault's logins are known to be dangerous.
class UrlSafetyNotifier : public ServerVaultCheckNotifier<UrlSafetyReport>
{
public:
    static constexpr int kBatchSize = 500;
    static constexpr int kConnectTimeoutMs = 10000;
    static constexpr int kSendTimeoutMs = 10000;
    static constexpr int kReceiveTimeoutMs = 15000;

    QCoro::Task<> checkUrls();

    // From the current report only: nothing while no checked report is held.
    std::optional<UrlThreatType> threatTypeFor(const QString &url) const;
    bool isUrlFlagged(const QString &url) const;
};

inline const AsyncNotifierProvider<UrlSafetyNotifier> urlSafetyProvider;
