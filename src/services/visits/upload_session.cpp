#include "services/visits/upload_internals.h"

#include "services/common/hive_services.h"
#include "services/common/local_datas.h"
#include "services/common/service_locator.h"

#include <QUuid>

#include <functional>

namespace independent_threads {

namespace {

std::function<QDateTime()> &clockSlot() {
    static std::function<QDateTime()> clock;
    return clock;
}

} // namespace

QString internal::orEmpty(const std::optional<QString> &value) {
    return value.value_or(QString());
}

LocalDatas &internal::session() {
    return get_it_bindings::getIt().get<LocalDatas>();
}

QString internal::sessionToken() {
    return session().jwt.value_or(QString());
}

HiveServices *internal::hive() {
    auto &locator = get_it_bindings::getIt();
    return locator.isRegistered<HiveServices>() ? &locator.get<HiveServices>() : nullptr;
}

const UploadPorts &internal::ports() {
    static const UploadPorts defaults;
    auto &locator = get_it_bindings::getIt();
    return locator.isRegistered<UploadSession>() ? locator.get<UploadSession>().ports() : defaults;
}

void internal::tell(Notice::Kind kind, const QString &text) {
    // A copy: the owner may register another session while it shows this.
    if (const std::function<void(const Notice &)> report = ports().report)
        report(Notice{kind, text});
}

QDateTime internal::now() {
    return clockSlot() ? clockSlot()() : QDateTime::currentDateTime();
}

QString internal::newEntryId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

namespace testing {
void setClock(std::function<QDateTime()> clock) {
    clockSlot() = std::move(clock);
}
} // namespace testing

} // namespace independent_threads
