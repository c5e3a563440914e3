#pragma once

// The task of an operation that raises when its transport (or its upload) fails, where most
// operations report a failure in their result. The type says so where the operation is declared
// and where it is called; [[nodiscard]] keeps a call from being dropped on the floor, where what
// it raises would vanish. Await it inside a try, or hand it to detached().

#include <qcoro/qcorotask.h>

#include <utility>

template <typename T = void> class [[nodiscard]] Raising : public QCoro::Task<T> {
public:
    Raising() noexcept = default;
    // The coroutine's own task becomes the raising one; also lets a Raising be returned from a
    // coroutine declared to return a plain task of the same type.
    Raising(QCoro::Task<T> &&task) noexcept : QCoro::Task<T>(std::move(task)) {}
};
