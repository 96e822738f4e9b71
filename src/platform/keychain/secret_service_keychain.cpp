/*
 * Stores, reads and deletes texts through QtKeychain jobs, and finds out whether a secret service
 * can be reached and why it keeps a call waiting. An operation builds one job, has runJob drive it
 * to its end, then turns the job's error into a return value or a PlatformError. The coroutine
 * owns the job, so it outlives the wait.
 */
#include "platform/keychain/secret_service_keychain.h"

#include "platform/keychain/secret_service_wait.h"
#include "platform/platform_error.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QTimer>

#include <qcoro/qcorosignal.h>
#include <qt6keychain/keychain.h>

#include <memory>

namespace {

const QString kSecretServiceName = QStringLiteral("org.freedesktop.secrets");

// Runs a job and waits for its end. The job is started from the event loop so that the
// wait is in place even when the job finishes at once.
QCoro::Task<> runJob(QKeychain::Job *job)
{
    // The caller's unique_ptr owns the job; if it also deleted itself, the later error() would
    // read freed memory.
    job->setAutoDelete(false);
    QTimer::singleShot(0, job, &QKeychain::Job::start);
    auto finished = qCoro(job, &QKeychain::Job::finished);
    co_await finished;
}

[[noreturn]] void fail(const QKeychain::Job &job)
{
    throw PlatformError(QStringLiteral("keychain_error"), job.errorString());
}

} // namespace

SecretServiceKeychain::SecretServiceKeychain(const QString &service) : m_service(service) {}

bool SecretServiceKeychain::isServiceAvailable()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    if (bus.interface()->isServiceRegistered(kSecretServiceName))
        return true;
    // A service that is not running still counts when the bus can start it on demand.
    const QDBusReply<QStringList> activatable = bus.interface()->activatableServiceNames();
    return activatable.isValid() && activatable.value().contains(kSecretServiceName);
}

QCoro::Task<std::optional<QString>> SecretServiceKeychain::read(QString key)
{
    auto job = std::make_unique<QKeychain::ReadPasswordJob>(m_service);
    job->setInsecureFallback(false);
    job->setKey(key);
    co_await runJob(job.get());
    // A missing entry is an ordinary answer, and nullopt keeps it apart from a stored empty text.
    if (job->error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (job->error() != QKeychain::NoError)
        fail(*job);
    co_return job->textData();
}

QCoro::Task<> SecretServiceKeychain::write(QString key, QString value)
{
    auto job = std::make_unique<QKeychain::WritePasswordJob>(m_service);
    job->setInsecureFallback(false);
    job->setKey(key);
    job->setTextData(value);
    co_await runJob(job.get());
    if (job->error() != QKeychain::NoError)
        fail(*job);
}

QCoro::Task<> SecretServiceKeychain::remove(QString key)
{
    auto job = std::make_unique<QKeychain::DeletePasswordJob>(m_service);
    job->setInsecureFallback(false);
    job->setKey(key);
    co_await runJob(job.get());
    // Deleting an entry that is not there counts as done, so a repeated remove does not throw.
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        fail(*job);
}

QCoro::Task<KeychainWait> SecretServiceKeychain::whyWaiting()
{
    // Passes on the other coroutine's task; its arguments go by value, so the wait does not depend
    // on this object.
    return secretServiceWait(QDBusConnection::sessionBus(), kSecretServiceName);
}
