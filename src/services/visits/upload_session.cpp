#include "services/visits/upload_internals.h"

#include "services/common/hive_services.h"
#include "services/common/local_datas.h"
#include "services/common/service_locator.h"

#include <QUuid>

#include <functional>

namespace independent_threads {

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

const UploadPorts &internal::sessionPorts() {
    static const UploadPorts defaults;
    auto &locator = get_it_bindings::getIt();
    return locator.isRegistered<UploadSession>() ? locator.get<UploadSession>().ports() : defaults;
}

void internal::tell(Notice::Kind kind, const QString &text) {
    // A copy: the owner may register another session while it shows this.
    if (const std::function<void(const Notice &)> report = sessionPorts().report)
        report(Notice{kind, text});
}

QDateTime internal::now() {
    const std::function<QDateTime()> clock = sessionPorts().clock;
    return clock ? clock() : QDateTime::currentDateTime();
}

std::chrono::milliseconds internal::deadlineFor(qsizetype recordings) {
    return sessionPorts().replyDeadline.value_or(replyDeadline(recordings));
}

QString internal::newEntryId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace independent_threads
