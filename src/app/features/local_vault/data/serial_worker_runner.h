#pragma once

#include "foundation/worker/worker_runner.h"

#include <QThreadPool>

// Runs jobs one at a time, in the order given, on a single worker thread of its own: the
// local vault database handle is only ever touched by one thread at a time.
class SerialWorkerRunner : public WorkerRunner
{
public:
    SerialWorkerRunner();
    ~SerialWorkerRunner() override;
    void waitForDone() { m_pool.waitForDone(); }

protected:
    QFuture<void> start(std::function<void()> job) override;

private:
    QThreadPool m_pool;
};
