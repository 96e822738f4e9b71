#pragma once

#include "features/dark_web_monitoring/domain/dark_web_monitoring_report.h"
#include "foundation/state/state.h"

#include <QCoro/QCoroTask>

// Asks the configured server whether the e-mail addresses used as login usernames appear in
// known data breaches. Runs only on request; the report stays until the next check. A failure
// talking to the server becomes the error state with its text. A lock or sign-out drops the
// report (it names vault items).
class DarkWebMonitoringNotifier : public AsyncNotifier<DarkWebMonitoringReport>
{
public:
    static constexpr int kBatchSize = 50;
    static constexpr int kConnectTimeoutMs = 15000;
    static constexpr int kReceiveTimeoutMs = 300000;

    QCoro::Task<> checkEmails();

protected:
    QCoro::Task<DarkWebMonitoringReport> build() override;

private:
    quint64 m_generation = 0;
};

inline const AsyncNotifierProvider<DarkWebMonitoringNotifier> darkWebMonitoringProvider;
