/*
 * Gives the upload functions their surroundings through one shared pointer to the attached
 * session: attach() sets it, the session's destructor clears it, and the accessors look it up
 * afresh at each call. With nothing attached, those that need services throw, while notices, clock
 * and deadline fall back on default ports.
 */
#include "services/visits/upload_internals.h"

#include "services/common/local_datas.h"

#include <QUuid>

#include <functional>
#include <stdexcept>

namespace independent_threads {

namespace {
UploadSession *gAttached = nullptr;

UploadSession &attached() {
    if (!gAttached)
        throw std::logic_error("no upload session is attached");
    return *gAttached;
}
} // namespace

UploadSession::UploadSession(UploadServices services, UploadPorts ports)
    : mServices([services] { return services; }), mPorts(std::move(ports)) {}

UploadSession::UploadSession(std::function<UploadServices()> services, UploadPorts ports)
    : mServices(std::move(services)), mPorts(std::move(ports)) {}

UploadSession::~UploadSession() {
    // Another session may have been attached since: if B replaced A, destroying A must leave B in
    // place.
    if (gAttached == this)
        gAttached = nullptr;
}

// Takes no ownership; a later call simply replaces the session before it.
void attach(UploadSession &session) {
    gAttached = &session;
}

QString internal::orEmpty(const std::optional<QString> &value) {
    return value.value_or(QString());
}

LocalDatas &internal::session() {
    return attached().services().session;
}

// A missing token comes back as a null string, but with no session attached this throws.
QString internal::sessionToken() {
    return session().jwt.value_or(QString());
}

HiveServices &internal::hive() {
    return attached().services().store;
}

ApiServices &internal::api() {
    return attached().services().api;
}

const UploadPorts &internal::sessionPorts() {
    // None attached only once the owner's session is gone (a test's, torn down while a job of it
    // still ends): that job tells nothing.
    static const UploadPorts defaults;
    return gAttached ? gAttached->ports() : defaults;
}

void internal::tell(Notice::Kind kind, const QString &text) {
    // A copy: the owner may attach another session while it shows this.
    if (const std::function<void(const Notice &)> report = sessionPorts().report)
        report(Notice{kind, text});
}

QDateTime internal::now() {
    const std::function<QDateTime()> clock = sessionPorts().clock;
    return clock ? clock() : QDateTime::currentDateTime();
}

// A deadline set in the ports wins whatever the count. Otherwise 3 recordings give 4 hours, 0 give
// 2, and 500 give 101, the count being clamped to 1..100.
std::chrono::milliseconds internal::deadlineFor(qsizetype recordings) {
    return sessionPorts().replyDeadline.value_or(replyDeadline(recordings));
}

QString internal::newEntryId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace independent_threads
