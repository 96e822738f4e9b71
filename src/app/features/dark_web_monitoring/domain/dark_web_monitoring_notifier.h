#pragma once

#include "features/dark_web_monitoring/domain/dark_web_monitoring_report.h"
#include "features/server_vault/domain/server_vault_check_notifier.h"

#include <QCoro/QCoroTask>

// Asks the configured server whether the e-mail addresses used as login usernames appear in
// known data breaches.
class DarkWebMonitoringNotifier : public ServerVaultCheckNotifier<DarkWebMonitoringReport>
{
public:
    static constexpr int kBatchSize = 50;
    static constexpr int kConnectTimeoutMs = 15000;
    static constexpr int kReceiveTimeoutMs = 300000;

    QCoro::Task<> checkEmails();
};

inline const AsyncNotifierProvider<DarkWebMonitoringNotifier> darkWebMonitoringProvider;
