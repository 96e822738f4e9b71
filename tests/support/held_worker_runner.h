#pragma once

#include "foundation/worker/worker_runner.h"

#include <QFuture>
#include <QList>
#include <QPromise>

#include <functional>
#include <memory>

// Holds every job until the test runs it, in any order: a test then decides which of two
// overlapping jobs ends first, without depending on how fast threads are.
class HeldWorkerRunner : public WorkerRunner
{
public:
    qsizetype heldCount() const { return m_held.size(); }
    // Jobs handed over so far, run or held.
    int started() const { return m_started; }
    // Runs the job held at `index` (0: the oldest) on the calling thread; the awaiting task
    // resumes from the event loop.
    void runHeld(qsizetype index = 0)
    {
        Held held = m_held.takeAt(index);
        held.job();
        held.done->finish();
    }
    void runAll()
    {
        while (!m_held.isEmpty())
            runHeld();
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
