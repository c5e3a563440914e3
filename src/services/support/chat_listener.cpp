#include "services/support/chat_listener.h"

#include "base/common/delays.h"
#include "services/common/local_datas.h"
#include "services/common/service_locator.h"

#include <atomic>

namespace {
std::atomic<int> builtCount{0};
}

ChatListener::ChatListener(QObject *parent) : QObject(parent) {
    ++builtCount;
    mTimer.setInterval(delays::ms(std::chrono::seconds(10)));
    connect(&mTimer, &QTimer::timeout, this, [this] {
        if (!get_it_bindings::getIt().get<LocalDatas>().isOnline)
            Q_EMIT chatCount();
    });
    mTimer.start();
}

int ChatListener::instancesBuilt() {
    return builtCount.load();
}
