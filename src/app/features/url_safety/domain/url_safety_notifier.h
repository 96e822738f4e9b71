#pragma once

#include "features/url_safety/domain/url_safety_report.h"
#include "foundation/state/state.h"

#include <QCoro/QCoroTask>

// Asks the configured server whether the URIs of the vault's logins are known to be dangerous.
// Runs only on request; the report stays until the next check. A failure talking to the server
// becomes the error state with its text. A lock or sign-out drops the report (it names vault
// items).
class UrlSafetyNotifier : public AsyncNotifier<UrlSafetyReport>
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

protected:
    QCoro::Task<UrlSafetyReport> build() override;

private:
    quint64 m_generation = 0;
};

inline const AsyncNotifierProvider<UrlSafetyNotifier> urlSafetyProvider;
