/*
 * Builds the password health report on a worker and publishes it as the provider's state. The
 * first build, refresh and the breach check all get their logins from loginsToJudge, which first
 * completes a partly read vault. The notifier or the session can end during any co_await, so
 * refresh and checkCompromised compare a QPointer and the generation before they publish.
 * endSession raises the generation, which makes older work drop its result.
 */
#include "features/password_health/domain/password_health_notifier.h"

#include "core/errors.h"
#include "core/storage/secure_storage_service.h"
#include "features/password_health/data/breach_range_client.h"
#include "features/password_health/domain/password_analysis.h"
#include "features/vault/domain/vault_session_end.h"
#include "features/vault/domain/vault_store.h"
#include "foundation/worker/worker_runner.h"
#include "platform/clock/clock.h"

#include <QCoro/QCoroTimer>
#include <QPointer>

namespace {

// The secure storage is a service of the root container, which outlives the task.
QCoro::Task<QString> breachRangeApiUrl(SecureStorageService &storage)
{
    QCoro::Task<std::optional<QString>> reading = storage.getBreachRangeApiUrl();
    const std::optional<QString> stored = co_await reading;
    // A missing, empty or blank setting falls back to the default address.
    const QString url = stored.value_or(QString()).trimmed();
    co_return url.isEmpty() ? QString::fromLatin1(kDefaultBreachRangeApiUrl) : url;
}

} // namespace

QCoro::Task<VaultHealthReport> PasswordHealthNotifier::build()
{
    // Registered before the computation starts, so a session end during it already reaches
    // endSession.
    onVaultSessionEnd(ref(), [this] { endSession(); });
    return computeReport();
}

void PasswordHealthNotifier::endSession()
{
    // Work still suspended holds the old number and fails its comparison when it resumes.
    ++m_generation;
    setProgress({});
    ref().invalidateSelf();
}

QCoro::Task<std::optional<QList<VaultItem>>> PasswordHealthNotifier::loginsToJudge()
{
    // The shared pointer keeps the store alive across the suspensions below.
    const std::shared_ptr<VaultStore> vault = ref().read(vaultStoreProvider).shared_from_this();
    // No value means the vault is not open; an empty list means it is open but has no passwords.
    // checkCompromised treats the two differently.
    if (!vault->isLoaded())
        co_return std::nullopt;
    if (vault->paging()) {
        // Reading the remaining pages changes the vault's state, which must not happen from
        // inside this report's first build: that goes on from the event loop.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        QCoro::Task<> reading = vault->complete();
        co_await reading;
        if (!vault->isLoaded())
            co_return std::nullopt; // locked while its remaining pages were read
    }
    co_return analysedLogins(vault->decryptedItems());
}

QCoro::Task<VaultHealthReport> PasswordHealthNotifier::computeReport()
{
    QPointer<PasswordHealthNotifier> self(this);
    QCoro::Task<std::optional<QList<VaultItem>>> reading = loginsToJudge();
    const std::optional<QList<VaultItem>> found = co_await reading;
    const QList<VaultItem> logins = found.value_or(QList<VaultItem>());
    // `self` is tested before ref() is used, since the notifier may be gone after the co_await. A
    // closed vault and one without passwords both give an empty report.
    if (!self || logins.isEmpty())
        co_return VaultHealthReport();
    const QDateTime now = ref().read(clockProvider).now();
    WorkerRunner &workers = ref().read(workerRunnerProvider);
    // The lambda copies the logins and the time, so the worker reads nothing that belongs to the
    // notifier.
    QCoro::Task<VaultHealthReport> building = workers.run([logins, now] { return buildHealthReport(logins, now); });
    co_return co_await building;
}

QCoro::Task<> PasswordHealthNotifier::refresh()
{
    // Read before the first suspension, so that a session end at any later point shows as a
    // difference.
    const quint64 generation = m_generation;
    QPointer<PasswordHealthNotifier> self(this);
    setState(AsyncValue<VaultHealthReport>::loading());
    AsyncValue<VaultHealthReport> next;
    try {
        QCoro::Task<VaultHealthReport> computing = computeReport();
        next = AsyncValue<VaultHealthReport>::data(co_await computing);
    } catch (...) {
        // A failure becomes the error state here, whereas checkCompromised puts the former report
        // back.
        next = AsyncValue<VaultHealthReport>::error(std::current_exception());
    }
    if (self && generation == m_generation)
        setState(std::move(next));
}

QCoro::Task<> PasswordHealthNotifier::checkCompromised()
{
    if (!state().hasValue())
        co_return;
    // Copied before the state turns to loading, because this report is restored when the vault is
    // not open or the check throws.
    const VaultHealthReport current = state().value();
    const quint64 generation = m_generation;
    QPointer<PasswordHealthNotifier> self(this);
    setState(AsyncValue<VaultHealthReport>::loading());
    QCoro::Task<std::optional<QList<VaultItem>>> reading = loginsToJudge();
    const std::optional<QList<VaultItem>> found = co_await reading;
    if (!self || generation != m_generation)
        co_return;
    if (!found) {
        setState(AsyncValue<VaultHealthReport>::data(current));
        co_return;
    }
    const QList<VaultItem> logins = *found;
    // A password shared by three logins is asked about once, so the progress total counts
    // passwords, not logins.
    const QStringList passwords = distinctPasswords(logins);
    const QDateTime now = ref().read(clockProvider).now();
    WorkerRunner &workers = ref().read(workerRunnerProvider);
    // Stays empty when anything below throws, and the last line then falls back to `current`.
    std::optional<VaultHealthReport> checked;
    try {
        QCoro::Task<QString> reading = breachRangeApiUrl(ref().read(secureStorageProvider));
        const QString baseUrl = co_await reading;
        // Tested again after the settings read, so that a check from an ended session does not
        // show progress in the next one.
        if (!self || generation != m_generation)
            co_return;
        setProgress({true, 0, int(passwords.size())});
        // Lives in this coroutine's frame, and the lanes point to it; awaiting `checking` below
        // keeps it alive until they are done.
        BreachRangeClient client(baseUrl);
        // Runs after each answer, possibly after the session or the notifier has ended. The
        // look-ups of such a check go on, but their progress is dropped.
        QCoro::Task<BreachFindings> checking = client.check(passwords, [self, generation](int done, int total) {
            if (self && generation == self->m_generation)
                self->setProgress({true, done, total});
        });
        const BreachFindings findings = co_await checking;
        QCoro::Task<VaultHealthReport> building = workers.run(
            [logins, now, findings] { return buildHealthReport(logins, now, findings); });
        checked = co_await building;
    } catch (...) {
        // Only the settings read or the worker can fail here; the report stays as it was.
    }
    if (!self || generation != m_generation)
        co_return;
    // Reached after a failed check too, so the progress does not stay marked as running.
    setProgress({});
    setState(AsyncValue<VaultHealthReport>::data(checked.value_or(current)));
}

void PasswordHealthNotifier::setProgress(BreachCheckProgress progress)
{
    // Progress has its own provider, so each step leaves the report's state, loading at that time,
    // untouched.
    ref().read(breachCheckProgressProvider.notifier).set(progress);
}
