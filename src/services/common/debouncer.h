#pragma once

#include <chrono>
#include <functional>
#include <memory>

class QTimer;

// Runs an action once input has been quiet for `delay`: each call replaces the pending action
// and starts the wait again. The owner keeps it as a member; going away cancels it.
class Debouncer {
public:
    explicit Debouncer(std::chrono::milliseconds delay);
    ~Debouncer();
    Debouncer(const Debouncer &) = delete;
    Debouncer &operator=(const Debouncer &) = delete;

    void call(std::function<void()> action);
    void cancel();
    bool isPending() const { return timer != nullptr; }

    std::chrono::milliseconds delay;

private:
    // The pending one-shot timer, or none.
    std::unique_ptr<QTimer> timer;
};
