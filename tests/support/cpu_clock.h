#pragma once

// Time spent by the calling thread on the processor. Comparing two pieces of work by it, rather
// than by the wall clock, leaves out the time a busy machine gives to other programs.

#include <QtGlobal>

#include <algorithm>
#include <limits>
#include <utility>

#include <time.h>

namespace test_support {

inline qint64 threadCpuNs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Runs each piece of work three times, in turn, and gives the least processor time of each: what
// the machine did meanwhile weighs on both alike, and the least is the work's own cost.
template <typename First, typename Second>
std::pair<qint64, qint64> leastOfThreeInTurn(First &&first, Second &&second) {
    qint64 a = std::numeric_limits<qint64>::max();
    qint64 b = a;
    for (int i = 0; i < 3; ++i) {
        qint64 start = threadCpuNs();
        first();
        a = std::min(a, threadCpuNs() - start);
        start = threadCpuNs();
        second();
        b = std::min(b, threadCpuNs() - start);
    }
    return {a, b};
}

} // namespace test_support
