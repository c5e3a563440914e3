#include "services/common/debouncer.h"

#include "base/common/delays.h"

#include <QTimer>

Debouncer::Debouncer(std::chrono::milliseconds delay) : delay(delay) {}

Debouncer::~Debouncer() {
    cancel();
}

void Debouncer::call(std::function<void()> action) {
    cancel();
    timer = std::make_unique<QTimer>();
    timer->setSingleShot(true);
    QObject::connect(timer.get(), &QTimer::timeout, timer.get(),
                     [this, action = std::move(action)]() mutable {
                         // The timer goes first: the action may call again, or destroy this debouncer's
                         // owner.
                         timer.release()->deleteLater();
                         auto run = std::move(action);
                         if (run)
                             run();
                     });
    timer->start(delays::ms(delay));
}

void Debouncer::cancel() {
    // Never the timer that is firing: that one is released before the action runs.
    timer.reset();
}
