/*
 * One runner queues the job on Qt's global thread pool; the other counts it and runs it inline,
 * returning a finished future.
 */
#include "platform/worker/worker_runner.h"

#include <QtConcurrent/QtConcurrentRun>

QFuture<void> ThreadPoolWorkerRunner::start(std::function<void()> job)
{
    return QtConcurrent::run(std::move(job));
}

QFuture<void> CountingWorkerRunner::start(std::function<void()> job)
{
    ++m_runs;
    job();
    return QtFuture::makeReadyFuture();
}
