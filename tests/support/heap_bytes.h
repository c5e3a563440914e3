#pragma once

// The heap the process holds now, for the tests and benchmarks that measure memory. Header only:
// the benchmarks include it too, without the test support library.

#include <QtGlobal>

#include <malloc.h>

#if defined(__SANITIZE_ADDRESS__)
// Under the sanitizer the C library's heap figures stay at zero: its own count instead.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace test_support {

inline qint64 heapBytes() {
#if defined(__SANITIZE_ADDRESS__)
    return qint64(__sanitizer_get_current_allocated_bytes());
#else
    return qint64(mallinfo2().uordblks);
#endif
}

} // namespace test_support
