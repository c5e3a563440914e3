#pragma once

#include <chrono>
#include <qcoro/qcorotask.h>

// Every wait and period of the client goes through here, so that tests can run them faster
// (environment variable KLVR_DELAY_SCALE, or setScale).
namespace delays {

double scale();
void setScale(double factor);

// The given duration after scaling, in whole milliseconds (never negative).
int ms(std::chrono::milliseconds duration);

// Suspends the calling coroutine for the scaled duration.
[[nodiscard]] QCoro::Task<> wait(std::chrono::milliseconds duration);

// How many waits are under way: lets a test know that a pause begun by an earlier step has ended,
// instead of guessing how long it takes on a busy machine.
int pending();

} // namespace delays
