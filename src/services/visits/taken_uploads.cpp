#include "services/visits/upload_internals.h"

#include "base/common/detached.h"
#include "base/common/dev_debug_extension.h"
#include "services/common/hive_services.h"
#include "services/common/local_datas.h"
#include "services/server/api_services.h"
#include "services/server/transport.h"
#include "services/visits/recording_owners.h"

#include <algorithm>
#include <stdexcept>

using namespace std::chrono_literals;

namespace independent_threads {

using namespace internal;

// Taken uploads wait with their recordings until the service's visit list shows them.

namespace {

QDateTime takenTime(const UploadAudioModel &taken) {
    return QDateTime::fromString(taken.takenAt.value_or(QString()), Qt::ISODate);
}

// The name as the service may have stored it: what a file name of its own making keeps of it.
QString reducedName(const QString &name) {
    QString out = name;
    for (QChar &c : out)
        if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && c != QLatin1Char('.') && c != QLatin1Char('_') &&
            c != QLatin1Char('-'))
            c = QLatin1Char('_');
    return out;
}

bool namesFile(const std::optional<QString> &shown, const QString &sent) {
    if (!shown || shown->isEmpty() || sent.isEmpty())
        return false;
    const QString name = baseName(*shown);
    return name == sent || name.endsWith(sent) || name.endsWith(reducedName(sent));
}

QList<UploadAudioModel> takenOfSession() {
    QList<UploadAudioModel> out = hive().getTakenUploads();
    out.removeIf([](const UploadAudioModel &taken) { return !belongsToSession(taken); });
    return out;
}

// The visit rows of one day (none: every date) as the service lists them now; none when the list
// could not be had or read. Asked quietly: a failure here shows nothing.
[[nodiscard]] QCoro::Task<std::optional<QList<AppointmentDetails>>> visitRows(std::optional<QDateTime> day) {
    ApiServices::AppointmentsReply reply;
    try {
        reply = co_await api().getAppointmentsReply(VisitFilter::All, std::move(day));
    } catch (const std::exception &e) {
        DevDebugExtension::toLog(QString::fromUtf8(e.what()), QStringLiteral("Upload confirmation "));
        co_return std::nullopt;
    }
    if (!reply.received)
        co_return std::nullopt;
    try {
        const Json body = json_reader::parse(reply.bytes);
        if (transport::verdict(reply.status, true, &body) != transport::Verdict::Accepted ||
            !transport::saysSuccess(body) || !body.contains("data"))
            co_return std::nullopt;
        co_return ApiServices::appointmentRows(body.at("data"));
    } catch (const std::exception &e) {
        DevDebugExtension::toLog(QString::fromUtf8(e.what()), QStringLiteral("Upload confirmation "));
    }
    co_return std::nullopt;
}

bool gWatching = false;

} // namespace

QDateTime confirmationBound(const UploadAudioModel &taken) {
    const QDateTime at = takenTime(taken);
    // A record that does not say when it was taken is due at once.
    if (!at.isValid())
        return QDateTime::fromSecsSinceEpoch(0);
    return QDateTime(at.date().addDays(2), QTime(0, 0));
}

QString sentFileName(const UploadAudioModel &taken) {
    if (taken.uploadForm == UploadAudioModel::uploadFormOnline)
        return orEmpty(taken.txtFileName);
    return recording_owners::shownName(orEmpty(taken.recordedPath));
}

bool listShowsUpload(const AppointmentDetails &row, const UploadAudioModel &taken) {
    if (!taken.appointment_id || taken.appointment_id->isEmpty() ||
        row.bookingappointment_id != *taken.appointment_id)
        return false;
    const QString status = appointment_detail_model::chooseStatus(row);
    if (status != QLatin1String("paused") && status != QLatin1String("empty"))
        return true;
    const QString sent = sentFileName(taken);
    return namesFile(row.file_name, sent) || namesFile(row.audioFile, sent);
}

[[nodiscard]] QCoro::Task<int> confirmTakenUploads(QList<AppointmentDetails> rows) {
    if (rows.isEmpty())
        co_return 0;
    HiveServices &store = hive();
    int confirmed = 0;
    for (const UploadAudioModel &taken : takenOfSession()) {
        const bool shown = std::any_of(rows.cbegin(), rows.cend(), [&taken](const AppointmentDetails &row) {
            return listShowsUpload(row, taken);
        });
        if (!shown)
            continue;
        try {
            if (co_await store.removeTakenUpload(taken))
                ++confirmed;
        } catch (const std::exception &e) {
            DevDebugExtension::toLog(QString::fromUtf8(e.what()), QStringLiteral("Upload confirmation "));
        }
    }
    if (confirmed > 0)
        DevDebugExtension::toLog(QString::number(confirmed),
                                 QStringLiteral("Uploads the visit list shows =>"));
    co_return confirmed;
}

[[nodiscard]] QCoro::Task<> checkTakenUploads() {
    HiveServices &store = hive();
    QList<UploadAudioModel> waiting = takenOfSession();
    if (waiting.isEmpty())
        co_return;
    // The day the upload was taken (a visit created then) and the visit's own day.
    QList<QDate> days;
    for (const UploadAudioModel &taken : std::as_const(waiting)) {
        for (const QDate day : {takenTime(taken).date(),
                                QDate::fromString(orEmpty(taken.selDate), QStringLiteral("yyyy-MM-dd"))})
            if (day.isValid() && !days.contains(day))
                days.append(day);
    }
    for (const QDate &day : std::as_const(days)) {
        const std::optional<QList<AppointmentDetails>> rows =
            co_await visitRows(QDateTime(day, QTime(12, 0)));
        if (rows)
            co_await confirmTakenUploads(*rows);
    }
    const QDateTime at = now();
    auto due = [&at](const UploadAudioModel &taken) {
        return !taken.unconfirmed && at >= confirmationBound(taken);
    };
    waiting = takenOfSession();
    if (std::none_of(waiting.cbegin(), waiting.cend(), due))
        co_return;
    // Before a recording comes back, the list of every date is asked once: its visit may lie on
    // another day.
    const std::optional<QList<AppointmentDetails>> every = co_await visitRows(std::nullopt);
    if (!every)
        co_return;
    co_await confirmTakenUploads(*every);
    int marked = 0;
    for (const UploadAudioModel &taken : takenOfSession()) {
        if (!due(taken))
            continue;
        UploadAudioModel back = taken;
        back.unconfirmed = true;
        try {
            if (co_await store.updateTakenUpload(taken, back))
                ++marked;
        } catch (const std::exception &e) {
            DevDebugExtension::toLog(QString::fromUtf8(e.what()), QStringLiteral("Upload confirmation "));
        }
    }
    if (marked > 0)
        tell(Notice::Kind::Unconfirmed, unconfirmedMessage);
}

QList<UploadAudioModel> unconfirmedUploads() {
    QList<UploadAudioModel> out = takenOfSession();
    out.removeIf([](const UploadAudioModel &taken) { return !taken.unconfirmed; });
    return out;
}

[[nodiscard]] QCoro::Task<bool> sendTakenAgain(UploadAudioModel taken) {
    HiveServices &store = hive();
    UploadAudioModel queued = taken;
    queued.takenAt.reset();
    queued.unconfirmed = false;
    queued.inFlight = false;
    bool moved = false;
    try {
        moved = co_await store.requeueTakenUpload(taken, queued);
    } catch (const std::exception &e) {
        DevDebugExtension::toLog(QString::fromUtf8(e.what()), QStringLiteral("Queue write failed "));
    }
    if (!moved) {
        tell(Notice::Kind::NotQueued, unreferencedNotQueuedMessage);
        co_return false;
    }
    queuedOneMore(Notice::Kind::SentAgain, sentAgainMessage);
    co_return true;
}

[[nodiscard]] QCoro::Task<bool> deleteTakenUpload(UploadAudioModel taken) {
    HiveServices &store = hive();
    try {
        co_return co_await store.removeTakenUpload(taken);
    } catch (const std::exception &e) {
        DevDebugExtension::toLog(QString::fromUtf8(e.what()), QStringLiteral("Queue write failed "));
    }
    co_return false;
}

namespace {

// Every so often while taken uploads wait: soon after an upload, then every minute.
[[nodiscard]] QCoro::Task<> watchTakenUploads() {
    gWatching = true;
    struct Release {
        ~Release() { gWatching = false; }
    } release;
    std::chrono::milliseconds pause = 5s;
    for (;;) {
        co_await delays::wait(pause);
        pause = 60s;
        // A session built without the watch (a test's) stops it.
        if (!sessionPorts().confirmationWatch)
            co_return;
        const QList<UploadAudioModel> waiting = takenOfSession();
        if (std::none_of(waiting.cbegin(), waiting.cend(),
                         [](const UploadAudioModel &taken) { return !taken.unconfirmed; }))
            co_return;
        if (session().jwt && session().isOnline)
            co_await checkTakenUploads();
    }
}

} // namespace

void startConfirmationWatch() {
    if (!sessionPorts().confirmationWatch || gWatching)
        return;
    detached(watchTakenUploads(), "upload confirmation");
}

} // namespace independent_threads
