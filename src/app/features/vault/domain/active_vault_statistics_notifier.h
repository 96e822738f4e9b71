#pragma once

#include "features/vault/domain/vault_statistics.h"
#include "features/vault/domain/vault_statistics_provider.h"
#include "foundation/state/state.h"

#include <QCoroTask>

#include <optional>

class Clock;
class WorkerRunner;

struct ActiveVaultStatistics
{
    bool vaultLoaded = false;
    // The figures of the newest vault state counted so far; none until the first count ends.
    std::optional<VaultStatistics> figures;
};

// The figures of the vault in use, counted on a worker: at 100,000 items one count takes longer
// than several frames, and the vault changes many times a second while it decrypts. One count
// runs at a time; changes meanwhile only leave the newest snapshot, counted once the running
// count ends. A count whose vault changed before it ended is shown until the newer one ends, so
// that a vault that keeps changing still shows figures. A lock drops the figures, and a count
// that was running then shows nothing.
class ActiveVaultStatisticsNotifier : public Notifier<ActiveVaultStatistics>
{
protected:
    ActiveVaultStatistics build() override;

private:
    QCoro::Task<> countWhileChanged();

    WorkerRunner *m_workers = nullptr;
    const Clock *m_clock = nullptr;
    std::optional<VaultStatisticsJob> m_next;
    bool m_counting = false;
    // Changes with every lock; a count started before it shows nothing.
    quint64 m_generation = 0;
};

inline const NotifierProvider<ActiveVaultStatisticsNotifier> activeVaultStatisticsProvider;
