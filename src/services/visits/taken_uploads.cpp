#include "services/visits/upload_internals.h"

#include "base/common/detached.h"
#include "base/common/dev_debug_extension.h"
#include "base/common/shown_back_kinds.h"
#include "services/common/byte_feed.h"
#include "services/common/hive_services.h"
#include "services/common/local_datas.h"
#include "services/server/api_services.h"
#include "services/server/transport.h"

#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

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

QList<UploadAudioModel> takenOfSession() {
    QList<UploadAudioModel> out = hive().getTakenUploads();
    out.removeIf([](const UploadAudioModel &taken) { return !belongsToSession(taken); });
    return out;
}

bool gWatching = false;
// The watch's next pause is short again: a new upload was taken.
bool gWatchSoon = false;

// The signed-in provider's taken uploads that a list read so shows are done: each one's recording
// is deleted (when the client owns it), then its record. Gives how many.
[[nodiscard]] QCoro::Task<int> confirmShown(shown_back::Read read, QList<AppointmentDetails> rows) {
    HiveServices &store = hive();
    int confirmed = 0;
    for (const UploadAudioModel &taken : takenOfSession()) {
        if (shown_back::judge(awaitedUpload(taken), uploadListing(taken, read, rows)) !=
            shown_back::Outcome::Shown)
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

} // namespace

QDateTime confirmationBound(const UploadAudioModel &taken) {
    const QDateTime at = takenTime(taken);
    // A record that does not say when it was taken is due at once.
    if (!at.isValid())
        return QDateTime::fromSecsSinceEpoch(0);
    return QDateTime(at.date().addDays(2), QTime(0, 0));
}

shown_back::Awaited awaitedUpload(const UploadAudioModel &upload) {
    return shown_back::recording(upload.appointment_id.value_or(QString()));
}

shown_back::Listing uploadListing(const UploadAudioModel &upload, shown_back::Read read,
                                  const QList<AppointmentDetails> &rows) {
    return shown_back::listing(read, rows,
                               shown_back::visitRows(upload.audioId, upload.audioBefore.value_or(QString())));
}

bool listShowsUpload(const AppointmentDetails &row, const UploadAudioModel &taken) {
    return shown_back::judge(awaitedUpload(taken), uploadListing(taken, shown_back::Read::Whole, {row})) ==
           shown_back::Outcome::Shown;
}

QList<QDate> uploadDays(const UploadAudioModel &upload) {
    QList<QDate> days;
    const QString form = QStringLiteral("yyyy-MM-dd");
    for (const QDate day : {QDate::fromString(orEmpty(upload.selDate), form),
                            QDate::fromString(orEmpty(upload.visitDay), form), takenTime(upload).date()})
        if (day.isValid() && !days.contains(day))
            days.append(day);
    return days;
}

[[nodiscard]] QCoro::Task<VisitListRead> internal::readVisitList(std::optional<QDate> day,
                                                                 qsizetype rowBound) {
    VisitListRead out;
    auto feed = std::make_shared<ByteFeed>();
    // Read on a thread of the pool as the bytes come: a list of every date is never held whole.
    QFuture<visit_list_reader::Read> reading = QtConcurrent::run([feed, rowBound] {
        return visit_list_reader::read(*feed, std::shared_ptr<const visit_list_reader::Print>(), {},
                                       rowBound);
    });
    ApiServices::AppointmentsReply reply;
    {
        ByteFeedWriter writer(feed);
        try {
            std::optional<QDateTime> at;
            if (day)
                at = QDateTime(*day, QTime(12, 0));
            // Built apart from the co_await: g++ 12 may destroy temporaries of that expression twice.
            QCoro::Task<ApiServices::AppointmentsReply> asking =
                api().getAppointmentsReply(VisitFilter::All, std::move(at), feed);
            reply = co_await std::move(asking);
        } catch (const std::exception &e) {
            DevDebugExtension::toLog(QString::fromUtf8(e.what()), QStringLiteral("Upload confirmation "));
            reply = {};
        }
        if (reply.received)
            writer.finish();
        else
            writer.abandon();
    }
    visit_list_reader::Read read = co_await reading;
    if (!reply.received || read.abandoned || !read.object)
        co_return out;
    if (transport::verdict(reply.status, true, &read.envelope) != transport::Verdict::Accepted ||
        !transport::saysSuccess(read.envelope)) {
        out.read = shown_back::Read::Refused;
        co_return out;
    }
    if (!read.rowsError.isEmpty()) {
        DevDebugExtension::toLog(read.rowsError, QStringLiteral("Upload confirmation "));
        out.read = shown_back::Read::Cut;
        co_return out;
    }
    out.read = read.rowsLeftOut > 0 ? shown_back::Read::Bounded : shown_back::Read::Whole;
    out.rows = std::move(read.rows);
    co_return out;
}

[[nodiscard]] QCoro::Task<int> confirmTakenUploads(QList<AppointmentDetails> rows) {
    if (rows.isEmpty())
        co_return 0;
    co_return co_await confirmShown(shown_back::Read::Whole, std::move(rows));
}

[[nodiscard]] QCoro::Task<bool> checkTakenUploads() {
    HiveServices &store = hive();
    QList<UploadAudioModel> waiting = takenOfSession();
    if (waiting.isEmpty())
        co_return false;
    // The day the upload was taken (a visit created then) and the visit's own day.
    QList<QDate> days;
    for (const UploadAudioModel &taken : std::as_const(waiting))
        for (const QDate &day : uploadDays(taken))
            if (!days.contains(day))
                days.append(day);
    int changed = 0;
    for (const QDate &day : std::as_const(days)) {
        const VisitListRead read = co_await readVisitList(day);
        changed += co_await confirmShown(read.read, read.rows);
    }
    const QDateTime at = now();
    auto due = [&at](const UploadAudioModel &taken) {
        return !taken.unconfirmed && at >= confirmationBound(taken);
    };
    waiting = takenOfSession();
    if (std::none_of(waiting.cbegin(), waiting.cend(), due))
        co_return changed > 0;
    // Before a recording comes back, the list of every date is asked once: its visit may lie on
    // another day. Read as it arrives and bounded by rows, so a long history is read too.
    const VisitListRead every = co_await readVisitList(std::nullopt, everyDateRowBound);
    changed += co_await confirmShown(every.read, every.rows);
    // Past its bound, one not shown comes back to the provider, whatever the list could tell: it
    // is only offered, never sent by itself.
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
    co_return changed + marked > 0;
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

// Every so often while taken uploads wait: soon after an upload, then less and less often while
// the list shows nothing new.
[[nodiscard]] QCoro::Task<> watchTakenUploads() {
    gWatching = true;
    struct Release {
        ~Release() { gWatching = false; }
    } release;
    int quiet = 0;
    for (;;) {
        co_await delays::wait(watchPause(quiet));
        // A session built without the watch (a test's) stops it.
        if (!sessionPorts().confirmationWatch)
            co_return;
        const QList<UploadAudioModel> waiting = takenOfSession();
        if (std::none_of(waiting.cbegin(), waiting.cend(),
                         [](const UploadAudioModel &taken) { return !taken.unconfirmed; }))
            co_return;
        bool changed = false;
        if (session().jwt && session().isOnline)
            changed = co_await checkTakenUploads();
        quiet = std::exchange(gWatchSoon, false) || changed ? 1 : quiet + 1;
    }
}

} // namespace

std::chrono::milliseconds watchPause(int quiet) {
    if (quiet <= 0)
        return 5s;
    // A minute, then twice as long after each check that changed nothing, up to half an hour.
    const int doublings = std::min(quiet - 1, 5);
    return std::min<std::chrono::milliseconds>(60s * (1 << doublings), 30min);
}

void startConfirmationWatch() {
    if (!sessionPorts().confirmationWatch)
        return;
    if (gWatching) {
        gWatchSoon = true;
        return;
    }
    detached(watchTakenUploads(), "upload confirmation");
}

} // namespace independent_threads
