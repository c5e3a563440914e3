/*
 * Holds each guarded reply to a time and a size limit, and judges whether a finished exchange
 * counts as accepted. guard arms both limits; the first one crossed leaves its reason as a
 * property on the reply, which is then aborted. Once the reply has finished, breachOf gives that
 * reason and body hands over the collected bytes. The verdict functions keep no state: they go
 * from the status and the exchange to the body, and differ in what an unreadable body counts for.
 */
#include "services/server/transport.h"

#include "base/common/delays.h"
#include "services/common/store_retrive_keys.h"

#include <QNetworkReply>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <utility>

namespace transport {

namespace {
const char *const kBreachProperty = "klvrBreach";

// Atomic because replies may be guarded on several threads while the floor is being replaced.
std::atomic<long long> &floorMs() {
    static std::atomic<long long> value{leastDeadline.count()};
    return value;
}

void breakOff(QNetworkReply *reply, Breach breach) {
    if (reply->isFinished() || reply->property(kBreachProperty).isValid())
        return;
    // The reason must be set before abort(), which emits finished at once: its handlers already
    // ask breachOf.
    reply->setProperty(kBreachProperty, int(breach));
    reply->abort();
}
} // namespace

// A negative size counts as 0. For 1 MiB, 60 s + 32 s is below the floor, so 120 s holds; 10 MiB
// gets 60 s + 320 s = 380 s.
std::chrono::milliseconds uploadDeadline(qint64 bodyBytes) {
    const auto forBody =
        std::chrono::milliseconds(std::max<qint64>(0, bodyBytes) * 1000 / uploadLeastBytesPerSecond);
    return std::max(uploadDeadlineFloor, apiDeadline + forBody);
}

int deadlineMs(std::chrono::milliseconds limit) {
    // The floor is itself capped by the limit, so it never lengthens a short one: with a 10 s
    // floor, a 60 s limit scaled to 600 ms gives 10 s, a 3 s limit gives 3 s.
    return int(
        std::max<long long>({1, delays::ms(limit), std::min<long long>(floorMs().load(), limit.count())}));
}

namespace {
// A reply's body as the guard read it, kept beside the reply and gone with it.
class CollectedBody : public QObject {
public:
    static constexpr const char *name = "klvrCollectedBody";
    explicit CollectedBody(QNetworkReply *reply) : QObject(reply) { setObjectName(QLatin1String(name)); }
    QByteArray bytes;
};

// Found by its name: the class has no meta-object of its own to be told apart by.
CollectedBody *collectedOf(QNetworkReply *reply) {
    return static_cast<CollectedBody *>(
        reply->findChild<QObject *>(QLatin1String(CollectedBody::name), Qt::FindDirectChildrenOnly));
}
} // namespace

void guard(QNetworkReply *reply, Limits limits, BodyReader reader) {
    reply->setReadBufferSize(replyReadBuffer);
    auto *deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, reply, [reply] { breakOff(reply, Breach::Deadline); });
    QObject::connect(reply, &QNetworkReply::finished, deadline, &QTimer::stop);
    deadline->start(deadlineMs(limits.deadline));

    // Checked on the announced length as soon as the headers are in, and on what has come so far
    // at every arrival (the progress signal is throttled and may come only at the end).
    const qint64 cap = limits.maxReplyBytes;
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, cap] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        // A reply without an announced length passes here and is caught by the counts below.
        if (length.isValid() && length.toLongLong() > cap)
            refuseAsTooLarge(reply);
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [reply, cap](qint64 received, qint64 total) {
                         // An unknown total comes as -1 and so never exceeds the cap.
                         if (received > cap || total > cap)
                             refuseAsTooLarge(reply);
                     });
    if (reader == BodyReader::Caller) {
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, cap] {
            if (reply->bytesAvailable() > cap)
                refuseAsTooLarge(reply);
        });
        return;
    }
    // Its presence on the reply is what tells body() that the guard does the reading.
    auto *collected = new CollectedBody(reply);
    QObject::connect(reply, &QNetworkReply::readyRead, collected, [reply, collected, cap] {
        if (breachOf(reply) == Breach::TooLarge) {
            // Refused: what still comes before the abort is dropped as it comes.
            reply->skip(reply->bytesAvailable());
            return;
        }
        collected->bytes += reply->readAll();
        if (collected->bytes.size() > cap) {
            collected->bytes = QByteArray();
            refuseAsTooLarge(reply);
        }
    });
}

QByteArray body(QNetworkReply *reply) {
    // Hands the bytes over once: a second call gives only what has arrived since. After a missed
    // deadline it gives the part that came, so ask breachOf as well.
    CollectedBody *collected = collectedOf(reply);
    if (!collected)
        return reply->readAll();
    if (breachOf(reply) == Breach::TooLarge)
        return {};
    // Takes what arrived after the last readyRead was handled.
    collected->bytes += reply->readAll();
    return std::exchange(collected->bytes, QByteArray());
}

void refuseAsTooLarge(QNetworkReply *reply) {
    if (reply->property(kBreachProperty).isValid())
        return;
    // Marked at once, so that a reply finishing meanwhile is still refused; aborted from the event
    // loop, not from inside the stack's own signal.
    reply->setProperty(kBreachProperty, int(Breach::TooLarge));
    // With the reply as context, the call is dropped if the reply is deleted first.
    QTimer::singleShot(0, reply, [reply] {
        if (!reply->isFinished())
            reply->abort();
    });
}

Breach breachOf(const QNetworkReply *reply) {
    const QVariant value = reply->property(kBreachProperty);
    return value.isValid() ? Breach(value.toInt()) : Breach::None;
}

std::string breachText(Breach breach, const Limits &limits) {
    switch (breach) {
    case Breach::Deadline:
        // Whole seconds of the limit as given, before deadlineMs scales it.
        return "no whole reply within " + std::to_string(limits.deadline.count() / 1000) + " s";
    case Breach::TooLarge:
        return "the reply is larger than " + std::to_string(limits.maxReplyBytes) + " bytes";
    case Breach::None:
        break;
    }
    return {};
}

bool refuses(const Json &body) {
    if (!body.is_object())
        return false;
    const auto it = body.find(StoreRetriveKeys::status);
    if (it == body.end())
        return false;
    // The type is tested first because get_ref throws on a non-string. A status of true, 200 or
    // null therefore refuses too.
    return !(it->is_string() && it->get_ref<const std::string &>() == StoreRetriveKeys::success);
}

bool saysSuccess(const Json &body) {
    return body.is_object() && body.contains(StoreRetriveKeys::status) && !refuses(body);
}

Verdict verdict(int status, bool unbroken, const Json *body) {
    if (status == 0)
        return Verdict::Broken;
    // Judged before the broken exchange: a 500 that broke off is BadStatus, a 200 that broke off
    // is Broken.
    if (status < 200 || status > 299)
        return Verdict::BadStatus;
    if (!unbroken)
        return Verdict::Broken;
    if (body && !body->is_object())
        return Verdict::Unreadable;
    if (body && refuses(*body))
        return Verdict::Refused;
    return Verdict::Accepted;
}

Verdict verdict(int status, bool unbroken, const QByteArray &body) {
    // nullptr picks the pointer overload, so this does not call itself.
    const Verdict before = verdict(status, unbroken, nullptr);
    if (before != Verdict::Accepted)
        return before;
    try {
        const Json parsed = json_reader::parse(body);
        return verdict(status, unbroken, &parsed);
    } catch (const ReadError &) {
        return Verdict::Unreadable;
    }
}

bool refusesPlainly(const Json &body) {
    if (!refuses(body))
        return false;
    const auto message = body.find(StoreRetriveKeys::message);
    // {"status":"error"} alone is no plain refusal; with any message but null, even an empty one,
    // it is.
    return message != body.end() && !message->is_null();
}

Verdict statusOnlyVerdict(int status, bool unbroken, const QByteArray &body) {
    const Verdict before = verdict(status, unbroken, nullptr);
    if (before != Verdict::Accepted)
        return before;
    try {
        // A list or a bare 1 parses but refuses nothing, so it ends as Accepted.
        if (refusesPlainly(json_reader::parse(body)))
            return Verdict::Refused;
    } catch (const ReadError &) {
        // No JSON: nothing said, so nothing refused.
    }
    return Verdict::Accepted;
}

namespace testing {
// Applies to replies guarded from now on; timers already running keep their time.
void setLeastDeadline(std::chrono::milliseconds floor) {
    floorMs().store(floor.count());
}
} // namespace testing

} // namespace transport
