#pragma once

#include <QList>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>
#include <exception>

// Work over a vault's thousands of records in slices, by the calling thread and helpers from the
// pool: `work(begin, end)` is called once per slice of [0, count), each slice on one thread. The
// caller never waits on a helper that has not started (waiting takes such a helper over), so this
// cannot lock up a pool whose threads are all busy. When a slice fails, the failure of the first
// failed slice is thrown once all have ended: the one a run over the records in order would meet.
template<typename Work>
void runInSlices(qsizetype count, qsizetype sliceSize, const Work &work)
{
    const qsizetype slices = (count + sliceSize - 1) / sliceSize;
    if (slices <= 1) {
        if (count > 0)
            work(qsizetype(0), count);
        return;
    }
    QList<std::exception_ptr> errors(slices);
    std::exception_ptr *const failed = errors.data();
    std::atomic<qsizetype> next{0};
    const auto take = [&] {
        for (qsizetype slice; (slice = next.fetch_add(1)) < slices;) {
            try {
                work(slice * sliceSize, std::min((slice + 1) * sliceSize, count));
            } catch (...) {
                failed[slice] = std::current_exception();
            }
        }
    };
    QList<QFuture<void>> helpers;
    const qsizetype helperCount = std::min<qsizetype>(slices, QThread::idealThreadCount()) - 1;
    for (qsizetype i = 0; i < helperCount; ++i)
        helpers.append(QtConcurrent::run(take));
    take();
    for (QFuture<void> &helper : helpers)
        helper.waitForFinished();
    for (const std::exception_ptr &error : std::as_const(errors)) {
        if (error)
            std::rethrow_exception(error);
    }
}
