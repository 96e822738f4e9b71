#pragma once

#include "platform/worker/worker_runner.h"

#include <QFuture>
#include <QList>
#include <QPromise>

#include <functional>
#include <memory>

// Holds every job until the test runs it: a test then decides when a computation ends relative
// to the changes around it, without depending on how fast threads are.
class HoldingWorkerRunner : public WorkerRunner
{
public:
    int started() const { return m_started; }
    qsizetype heldCount() const { return m_held.size(); }
    // Runs the oldest job held on the calling thread; the awaiting task resumes from the event
    // loop.
    void runOldest()
    {
        Held held = m_held.takeFirst();
        held.job();
        held.done->finish();
    }

protected:
    QFuture<void> start(std::function<void()> job) override
    {
        ++m_started;
        auto done = std::make_shared<QPromise<void>>();
        done->start();
        m_held.append(Held{std::move(job), done});
        return done->future();
    }

private:
    struct Held
    {
        std::function<void()> job;
        std::shared_ptr<QPromise<void>> done;
    };
    QList<Held> m_held;
    int m_started = 0;
};
