#include "features/password_health/domain/password_health_notifier.h"

#include "core/storage/secure_storage_service.h"
#include "features/password_health/data/breach_range_client.h"
#include "features/password_health/domain/password_analysis.h"
#include "features/vault/domain/vault_notifier.h"
#include "features/vault/domain/vault_session_end.h"
#include "platform/clock/clock.h"
#include "platform/worker/worker_runner.h"

#include <QPointer>

namespace {

QCoro::Task<QString> breachRangeApiUrl(SecureStorageService &storage)
{
    QCoro::Task<std::optional<QString>> reading = storage.getBreachRangeApiUrl();
    const std::optional<QString> stored = co_await reading;
    const QString url = stored.value_or(QString()).trimmed();
    co_return url.isEmpty() ? QString::fromLatin1(kDefaultBreachRangeApiUrl) : url;
}

} // namespace

QCoro::Task<VaultHealthReport> PasswordHealthNotifier::build()
{
    onVaultSessionEnd(ref(), [this] {
        ++m_generation;
        setProgress({});
        ref().invalidateSelf();
    });
    return computeReport();
}

QCoro::Task<VaultHealthReport> PasswordHealthNotifier::computeReport()
{
    const QList<VaultItem> logins = analysedLogins(ref().read(vaultNotifierProvider));
    if (logins.isEmpty())
        co_return VaultHealthReport();
    const QDateTime now = ref().read(clockProvider).now();
    WorkerRunner &workers = ref().read(workerRunnerProvider);
    QCoro::Task<VaultHealthReport> building = workers.run([logins, now] { return buildHealthReport(logins, now); });
    co_return co_await building;
}

QCoro::Task<> PasswordHealthNotifier::refresh()
{
    const quint64 generation = m_generation;
    QPointer<PasswordHealthNotifier> self(this);
    setState(AsyncValue<VaultHealthReport>::loading());
    AsyncValue<VaultHealthReport> next;
    try {
        QCoro::Task<VaultHealthReport> computing = computeReport();
        next = AsyncValue<VaultHealthReport>::data(co_await computing);
    } catch (...) {
        next = AsyncValue<VaultHealthReport>::error(std::current_exception());
    }
    if (self && generation == m_generation)
        setState(std::move(next));
}

QCoro::Task<> PasswordHealthNotifier::checkCompromised()
{
    if (!state().hasValue())
        co_return;
    const VaultHealthReport current = state().value();
    const quint64 generation = m_generation;
    QPointer<PasswordHealthNotifier> self(this);
    setState(AsyncValue<VaultHealthReport>::loading());
    const VaultState vault = ref().read(vaultNotifierProvider);
    if (!loadedState(vault)) {
        setState(AsyncValue<VaultHealthReport>::data(current));
        co_return;
    }
    const QList<VaultItem> logins = analysedLogins(vault);
    const QStringList passwords = distinctPasswords(logins);
    const QDateTime now = ref().read(clockProvider).now();
    WorkerRunner &workers = ref().read(workerRunnerProvider);
    std::optional<VaultHealthReport> checked;
    try {
        QCoro::Task<QString> reading = breachRangeApiUrl(ref().read(secureStorageProvider));
        const QString baseUrl = co_await reading;
        if (!self || generation != m_generation)
            co_return;
        setProgress({true, 0, int(passwords.size())});
        BreachRangeClient client(baseUrl);
        QCoro::Task<BreachFindings> checking = client.check(passwords, [self, generation](int done, int total) {
            if (self && generation == self->m_generation)
                self->setProgress({true, done, total});
        });
        const BreachFindings findings = co_await checking;
        QCoro::Task<VaultHealthReport> building =
            workers.run([logins, now, findings] { return buildHealthReport(logins, now, findings); });
        checked = co_await building;
    } catch (...) {
        // Only the settings read or the worker can fail here; the report stays as it was.
    }
    if (!self || generation != m_generation)
        co_return;
    setProgress({});
    setState(AsyncValue<VaultHealthReport>::data(checked.value_or(current)));
}

void PasswordHealthNotifier::setProgress(BreachCheckProgress progress)
{
    ref().read(breachCheckProgressProvider.notifier).set(progress);
}
