#include "features/vault/domain/active_vault_statistics_notifier.h"

#include "core/error_reporter.h"
#include "foundation/worker/worker_runner.h"
#include "platform/clock/clock.h"

#include <QPointer>
#include <QTimer>

ActiveVaultStatistics ActiveVaultStatisticsNotifier::build()
{
    const std::optional<VaultStatisticsJob> job = ref().watch(vaultStatisticsJobProvider);
    if (!job) {
        ++m_generation;
        m_next.reset();
        return {};
    }
    m_workers = &ref().read(workerRunnerProvider);
    m_clock = &ref().read(clockProvider);
    m_next = *job;
    if (!m_counting) {
        m_counting = true;
        // Not from inside the build: a worker that ends at once would publish into it.
        QTimer::singleShot(0, this,
                           [this] { launchReported(countWhileChanged(), QStringLiteral("vault statistics")); });
    }
    return {true, state().figures};
}

QCoro::Task<> ActiveVaultStatisticsNotifier::countWhileChanged()
{
    QPointer<ActiveVaultStatisticsNotifier> self(this);
    while (self && m_next) {
        const VaultStatisticsJob job = *std::exchange(m_next, std::nullopt);
        const quint64 generation = m_generation;
        const QDateTime now = m_clock->now();
        QCoro::Task<VaultStatistics> counting = m_workers->run([job, now] { return job(now); });
        std::optional<VaultStatistics> figures;
        try {
            figures = co_await counting;
        } catch (...) {
            // Counting plain data does not fail; should it, the figures shown stay.
        }
        if (!self)
            co_return;
        // Shown even when a newer vault waits: its count follows and replaces them.
        if (figures && generation == m_generation)
            setState({true, std::move(figures)});
    }
    if (self)
        m_counting = false;
}
