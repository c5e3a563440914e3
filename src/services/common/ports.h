#pragma once

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <coroutine>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// Message channels between threads. A receive port belongs to the thread that created it; its
// send end is a small value that can be copied, put into messages and used from any thread.
// A message is a copy: the two sides never share an object through a port. Messages arrive on
// the receiving thread's event loop, one at a time and in the order they were sent.
namespace ports {

namespace detail {

template <typename Message> struct PortState {
    std::mutex mutex;
    // Lives on the receiving thread; queued calls bound to it run there.
    QObject *context = nullptr;
    bool closed = false;

    // Touched only on the receiving thread.
    std::deque<Message> buffer;
    std::function<void(Message)> handler;
    std::coroutine_handle<> waiting;

    void deliver(Message message) {
        if (handler) {
            handler(std::move(message));
            return;
        }
        buffer.push_back(std::move(message));
        if (waiting)
            std::exchange(waiting, {}).resume();
    }
};

} // namespace detail

template <typename Message> class ReceivePort;

template <typename Message> class SendPort {
public:
    SendPort() = default;

    bool isValid() const { return mState != nullptr; }

    // Queues a copy of the message for the receiving thread. False when the port is closed.
    bool send(Message message) const {
        if (!mState)
            return false;
        const std::lock_guard lock(mState->mutex);
        // Posting under the lock: the port cannot close (and drop its context) meanwhile.
        if (mState->closed)
            return false;
        QMetaObject::invokeMethod(
            mState->context,
            [state = mState, message = std::move(message)]() mutable {
                if (!state->closed)
                    state->deliver(std::move(message));
            },
            Qt::QueuedConnection);
        return true;
    }

private:
    friend class ReceivePort<Message>;
    explicit SendPort(std::shared_ptr<detail::PortState<Message>> state) : mState(std::move(state)) {}
    std::shared_ptr<detail::PortState<Message>> mState;
};

template <typename Message> class ReceivePort {
public:
    // Belongs to the calling thread from now on.
    ReceivePort() : mState(std::make_shared<detail::PortState<Message>>()) { mState->context = new QObject; }
    ~ReceivePort() { close(); }
    ReceivePort(const ReceivePort &) = delete;
    ReceivePort &operator=(const ReceivePort &) = delete;

    SendPort<Message> sendEnd() const { return SendPort<Message>(mState); }

    // Every message from now on goes to the handler instead of the buffer.
    void setHandler(std::function<void(Message)> handler) { mState->handler = std::move(handler); }

    // Awaits the next message (at once when one is buffered). One awaiter at a time; do not
    // close the port while a coroutine awaits it.
    auto next() {
        struct Awaiter {
            detail::PortState<Message> *state;
            bool await_ready() const noexcept { return !state->buffer.empty(); }
            void await_suspend(std::coroutine_handle<> handle) noexcept { state->waiting = handle; }
            Message await_resume() {
                Message message = std::move(state->buffer.front());
                state->buffer.pop_front();
                return message;
            }
        };
        return Awaiter{mState.get()};
    }

    // Messages still on their way are dropped; later sends give false. On the owning thread.
    void close() {
        {
            const std::lock_guard lock(mState->mutex);
            if (mState->closed)
                return;
            mState->closed = true;
        }
        mState->handler = nullptr;
        mState->buffer.clear();
        delete mState->context;
        mState->context = nullptr;
    }

private:
    std::shared_ptr<detail::PortState<Message>> mState;
};

} // namespace ports
