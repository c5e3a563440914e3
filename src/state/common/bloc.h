#pragma once

#include "base/common/detached.h"

#include <QObject>
#include <QPointer>
#include <qcoro/qcorotask.h>

#include <memory>
#include <utility>
#include <variant>

// Non-template half of every state holder, so that views can connect to one signal type.
class BlocBase : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    // Emitted on every emission, equal or not: states carry no value equality.
    void stateChanged();
};

// Event-driven state holder. `add` starts the event's handler at once; handlers are
// coroutines and are not serialised, so when two replies race the later emission wins.
// A handler that awaits must check `alive` (or a QPointer to the holder) after each
// co_await before it touches the holder again.
template <typename Event, typename State> class Bloc : public BlocBase {
public:
    using EventType = Event;
    using StateType = State;

    explicit Bloc(State initial, QObject *parent = nullptr) : BlocBase(parent), mState(std::move(initial)) {}

    const State &state() const { return mState; }

    template <typename T> bool stateIs() const { return std::holds_alternative<T>(mState); }

    void add(Event event) {
        // Fire and forget: the task frees itself when the handler finishes.
        detached(onEvent(std::move(event)), "state holder event");
    }

    // A weak token that handlers copy before suspending; it reports false once the holder is gone.
    std::weak_ptr<void> aliveToken() const { return mAlive; }

protected:
    [[nodiscard]] virtual QCoro::Task<> onEvent(Event event) = 0;

    void emitState(State state) {
        mState = std::move(state);
        Q_EMIT stateChanged();
    }

private:
    State mState;
    std::shared_ptr<int> mAlive = std::make_shared<int>(0);
};
