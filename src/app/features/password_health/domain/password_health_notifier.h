#pragma once

#include "features/password_health/domain/vault_health_report.h"
#include "foundation/state/state.h"

#include <QCoro/QCoroTask>

// How far a running breach check is: `done` of `total` distinct passwords answered.
struct BreachCheckProgress
{
    bool running = false;
    int done = 0;
    int total = 0;
    bool operator==(const BreachCheckProgress &) const = default;
};

class BreachCheckProgressNotifier : public Notifier<BreachCheckProgress>
{
public:
    void set(BreachCheckProgress progress) { setState(progress); }

protected:
    BreachCheckProgress build() override { return {}; }
};

inline const NotifierProvider<BreachCheckProgressNotifier> breachCheckProgressProvider;

// The password health report of the vault in use: the server vault's, or in local vault mode
// the local vault's. Computed on the first watch and kept until a refresh or a breach check:
// later changes of the vault do not recompute it. A lock or sign-out drops it (it holds
// decrypted passwords); the next watch computes it afresh.
class PasswordHealthNotifier : public AsyncNotifier<VaultHealthReport>
{
public:
    // Computes the report again; earlier breach results are dropped.
    QCoro::Task<> refresh();
    // Looks the distinct passwords up in the breach range API and rebuilds the report with the
    // result. Never ends in the error state; without a report it does nothing.
    QCoro::Task<> checkCompromised();

protected:
    QCoro::Task<VaultHealthReport> build() override;

private:
    QCoro::Task<VaultHealthReport> computeReport();
    // The logins to judge; none while the vault in use is not open.
    QCoro::Task<std::optional<QList<VaultItem>>> loginsToJudge();
    void endSession();
    void setProgress(BreachCheckProgress progress);

    // Changes with every session end; work started before it publishes nothing.
    quint64 m_generation = 0;
};

inline const AsyncNotifierProvider<PasswordHealthNotifier> passwordHealthProvider;
