/*
 * Emits chatCount on each ten-second tick that finds the session not online, so one long offline
 * period emits repeatedly.
 */
#include "services/support/chat_listener.h"

#include "base/common/delays.h"
#include "services/common/local_datas.h"

#include <atomic>

namespace {
// Counts constructions across the process; destroying a listener does not lower it.
std::atomic<int> builtCount{0};
}

ChatListener::ChatListener(const LocalDatas &session, QObject *parent) : QObject(parent), mSession(session) {
    ++builtCount;
    mTimer.setInterval(delays::ms(std::chrono::seconds(10)));
    connect(&mTimer, &QTimer::timeout, this, [this] {
        if (!mSession.isOnline)
            Q_EMIT chatCount();
    });
    mTimer.start();
}

int ChatListener::instancesBuilt() {
    return builtCount.load();
}
