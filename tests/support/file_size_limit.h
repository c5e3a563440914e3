#pragma once

#include <csignal>
#include <sys/resource.h>

#include <QtGlobal>

namespace test_support {

// Lets this process's files grow only to a given size while it lives, as a full disk would; a
// write past it fails with EFBIG instead of the signal that would end the test.
struct FileSizeLimit {
    explicit FileSizeLimit(qint64 bytes) {
        if (getrlimit(RLIMIT_FSIZE, &saved) != 0)
            return;
        oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit tight = saved;
        tight.rlim_cur = rlim_t(bytes);
        set = setrlimit(RLIMIT_FSIZE, &tight) == 0;
    }
    ~FileSizeLimit() {
        if (oldHandler == SIG_ERR)
            return;
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

    struct rlimit saved {};
    void (*oldHandler)(int) = SIG_ERR;
    bool set = false;
};

} // namespace test_support
