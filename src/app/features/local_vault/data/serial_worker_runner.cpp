/*
 * One pool thread that never expires runs the queued jobs in turn; destruction blocks until the
 * last has finished.
 */
#include "features/local_vault/data/serial_worker_runner.h"

#include <QtConcurrent/QtConcurrentRun>

SerialWorkerRunner::SerialWorkerRunner()
{
    m_pool.setMaxThreadCount(1);
    m_pool.setExpiryTimeout(-1);
}

SerialWorkerRunner::~SerialWorkerRunner()
{
    m_pool.waitForDone();
}

QFuture<void> SerialWorkerRunner::start(std::function<void()> job)
{
    return QtConcurrent::run(&m_pool, std::move(job));
}
