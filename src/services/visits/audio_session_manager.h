#pragma once

#include <qcoro/qcorotask.h>

// The platform audio session configured for speech. Desktop platforms have no session to
// configure, so this keeps only the fact that it was initialised.
class AudioSessionManager {
public:
    struct Session {
        bool speechPreset = false;
    };

    [[nodiscard]] QCoro::Task<> initialize();

    Session session;
};
