#pragma once

// Starting a coroutine without awaiting it. QCoro keeps what such a task raises in its frame and
// drops it with the frame: a failure would vanish without a trace. Every fire-and-forget start
// goes through detached(), which awaits the task, logs a failure and goes on. Every function that
// returns a task is declared [[nodiscard]] (scripts/check_tasks.py sees to it), so a start dropped
// anywhere else does not build; this file is the one place that lets a task go.

#include <qcoro/qcorotask.h>

#include <exception>
#include <utility>

namespace detached_detail {

// Logs that the job `what` ended with an exception: the job's label and the exception's type
// only. The exception's own text may carry what the provider typed or a server's reply, so it
// stays out of the log.
void logFailure(const char *what, std::exception_ptr error);

template <typename T> [[nodiscard]] QCoro::Task<> contain(QCoro::Task<T> task, const char *what) {
    try {
        co_await std::move(task);
    } catch (...) {
        logFailure(what, std::current_exception());
    }
}

} // namespace detached_detail

// Lets `task` run to its end on its own. `what` names the job in the log: a string literal, never
// built from data.
template <typename T> void detached(QCoro::Task<T> task, const char *what) {
    // The frame of `contain` runs on by itself once its task object lets go of it.
    QCoro::Task<> running = detached_detail::contain(std::move(task), what);
}
