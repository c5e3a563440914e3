/*
 * Multiplies each duration by one process-wide factor before sleeping and counts the sleeps under
 * way. The factor and the counter are atomic, so several threads may read and change them.
 */
#include "base/common/delays.h"

#include <QTimer>
#include <QtGlobal>
#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {
double initialScale() {
    bool ok = false;
    const double value = qEnvironmentVariable("KLVR_DELAY_SCALE").toDouble(&ok);
    return ok && value >= 0 ? value : 1.0;
}
std::atomic<int> waiting{0};

// Counts a wait from its start to its end, also when the coroutine is destroyed while suspended.
struct Waiting {
    Waiting() { ++waiting; }
    ~Waiting() { --waiting; }
    // A copy would be counted down at its end without having been counted up.
    Waiting(const Waiting &) = delete;
    Waiting &operator=(const Waiting &) = delete;
};

std::atomic<double> &factor() {
    static std::atomic<double> value{initialScale()};
    return value;
}
} // namespace

namespace delays {

double scale() {
    return factor().load();
}
void setScale(double value) {
    factor().store(std::max(0.0, value));
}

int ms(std::chrono::milliseconds duration) {
    // Rounded to the nearest millisecond: 25 ms at a scale of 0.5 is 12.5 and becomes 13.
    const double scaled = static_cast<double>(duration.count()) * scale();
    return static_cast<int>(std::max(0.0, std::round(scaled)));
}

[[nodiscard]] QCoro::Task<> wait(std::chrono::milliseconds duration) {
    const Waiting counted;
    // Scaled once, at the start: a later setScale leaves this wait as it is.
    co_await QCoro::sleepFor(std::chrono::milliseconds(ms(duration)));
}

int pending() {
    return waiting.load();
}

} // namespace delays
