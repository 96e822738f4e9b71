/*
 * Gives each runner its way to start a job: on Qt's global pool, on a private pool held to one
 * thread, or inline before the call returns.
 */
#include "foundation/worker/worker_runner.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

QFuture<void> ThreadPoolWorkerRunner::start(std::function<void()> job)
{
    return QtConcurrent::run(std::move(job));
}

DedicatedThreadWorkerRunner::DedicatedThreadWorkerRunner() : m_thread(std::make_unique<QThreadPool>())
{
    m_thread->setMaxThreadCount(1);
    // A negative timeout keeps the idle thread alive, so the next job runs on the same one.
    m_thread->setExpiryTimeout(-1);
}

DedicatedThreadWorkerRunner::~DedicatedThreadWorkerRunner()
{
    m_thread->waitForDone();
}

void DedicatedThreadWorkerRunner::waitForDone()
{
    m_thread->waitForDone();
}

QFuture<void> DedicatedThreadWorkerRunner::start(std::function<void()> job)
{
    return QtConcurrent::run(m_thread.get(), std::move(job));
}

QFuture<void> CountingWorkerRunner::start(std::function<void()> job)
{
    ++m_runs;
    job();
    return QtFuture::makeReadyFuture();
}
