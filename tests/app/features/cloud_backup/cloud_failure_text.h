#pragma once

#include "core/errors.h"
#include "support/await_task.h"

#include <qcoro/qcorotask.h>

// The text the cloud backup page would show for the task's failure, or "<no failure>".
template<typename T>
QString cloudFailureText(QCoro::Task<T> task)
{
    try {
        awaitTask(std::move(task));
    } catch (const std::exception &e) {
        return displayTextOf(e);
    }
    return QStringLiteral("<no failure>");
}
