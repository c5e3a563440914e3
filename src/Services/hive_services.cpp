/*
 * Keeps the app's local data in named boxes: the sealed token, the profile, appointments, the
 * queue of pending uploads, the PIN and the theme. init sets the shared folder, then openBoxes
 * fills the box map that the other methods look in; before that, plain readers give their empty or
 * default value. Text values pass through readText and writeText, while lists and the profile are
 * stored as one JSON text under a key equal to the box name. Queue changes rewrite the whole list
 * and refuse to start from one that cannot be read.
 */
#include "Services/hive_services.h"

#include "Models/appointment_detail_model.h"
#include "Models/basic_info_model.h"
#include "Models/json_reader.h"
#include "Models/upload_audio_model/upload_audio_model.h"
#include "Services/storage_services.h"
#include "Utils/dev_debug_extension.h"
#include "platform/box_store.h"
#include "platform/secrets.h"

#include <QDebug>

#include <stdexcept>

namespace {
// A function-local static is built on first use, so init can run before any HiveServices exists,
// and all instances share the folder.
QString &storeFolder() {
    static QString folder;
    return folder;
}
} // namespace

HiveServices::HiveServices() : mStore(std::make_unique<BoxStore>()) {}
HiveServices::~HiveServices() = default;

void HiveServices::init(const QString &folder) {
    storeFolder() = BoxStore::normalizedFolder(folder);
}
QString HiveServices::folder() {
    return storeFolder();
}

QCoro::Task<> HiveServices::openBoxes() {
    const QString boxes[] = {doctorBox,      appointmentsBox, userDataBox, pendingUploadAudioBox,
                             securityPinBox, themeBox,        googleBox};
    // Boxes open one after another, and a name enters the map only once its box is open. If one
    // open raises, the boxes after it stay absent and box() gives null for them.
    for (const QString &name : boxes)
        mBoxes[name] = co_await mStore->open(storeFolder(), name);
    // Read once, right after opening; later only storePin and deletePin reset it.
    mPinDamaged = mBoxes[securityPinBox]->recoveredBytes() > 0;
    DevDebugExtension::toLog(QStringLiteral(" Hive Box opened"), QStringLiteral("Hive "));
}

Box *HiveServices::box(const QString &name) const {
    auto it = mBoxes.find(name);
    return it == mBoxes.end() ? nullptr : it->second.get();
}

// A box that is not open, an absent key and a value that is not text all look the same to the
// caller: nothing.
std::optional<QString> HiveServices::readText(const QString &boxName, const QString &key) const {
    Box *b = box(boxName);
    if (!b)
        return std::nullopt;
    const auto value = b->get(key);
    if (!value || !std::holds_alternative<QString>(*value))
        return std::nullopt;
    return std::get<QString>(*value);
}

// Parameters are taken by value because the coroutine may suspend while it still needs them. A box
// that is not open drops the write without an error, unlike writeQueue, which raises.
QCoro::Task<> HiveServices::writeText(QString boxName, QString key, QString value) {
    Box *b = box(boxName);
    if (!b)
        co_return;
    co_await b->put(key, value);
}

std::optional<QString> HiveServices::getJwtToken() const {
    const auto stored = readText(doctorBox, jwtKey);
    if (!stored)
        return std::nullopt;
    return secrets::open(*stored);
}

QCoro::Task<> HiveServices::storeJwtToken(QString token) {
    // The token is sealed before it reaches the box, and getJwtToken must open it again. The
    // Google flag is set to false only after the token write has finished.
    co_await writeText(doctorBox, jwtKey, secrets::seal(token));
    if (Box *g = box(googleBox))
        co_await g->put(isGoogleKey, false);
}

QCoro::Task<> HiveServices::deleteJwtToken() {
    if (Box *b = box(doctorBox))
        co_await b->remove(jwtKey);
}

std::optional<UserInfo> HiveServices::getUserData() const {
    const auto text = readText(userDataBox, userDataBox);
    if (!text)
        return std::nullopt;
    // Damaged JSON or a profile that does not fit is logged and read as no profile, so the caller
    // sees the same result as when nothing was stored.
    try {
        return UserInfo::fromJson(json_reader::parse(text->toUtf8()));
    } catch (const std::exception &e) {
        DevDebugExtension::toLog(QString::fromUtf8(e.what()),
                                 QStringLiteral("getUserData got this error =>"));
        return std::nullopt;
    }
}

QCoro::Task<> HiveServices::storeUserData(UserInfo info) {
    co_await writeText(userDataBox, userDataBox, QString::fromStdString(info.toJson().dump()));
}

// To readQueue a box that is not open looks like an empty queue. Raising here keeps a change from
// starting on that false picture.
QList<UploadAudioModel> HiveServices::readQueueStrict() const {
    if (!box(pendingUploadAudioBox))
        throw std::runtime_error("The pending-upload box is not open.");
    return readQueue(/*lenient=*/false);
}

QList<UploadAudioModel> HiveServices::getPendingUploadAudios() const { return readQueue(/*lenient=*/true); }

QList<UploadAudioModel> HiveServices::readQueue(bool lenient) const {
    const auto text = readText(pendingUploadAudioBox, pendingUploadAudioBox);
    if (!text)
        return {};
    // The lenient flag covers only the entries below: malformed JSON or a value that is not a list
    // raises in both modes.
    const Json list = json_reader::parse(text->toUtf8());
    if (!list.is_array())
        throw ReadError("The stored pending uploads are not a list.");
    QList<UploadAudioModel> out;
    out.reserve(qsizetype(list.size()));
    try {
        for (const Json &entry : list)
            out.append(UploadAudioModel::fromJson(entry));
    } catch (const std::exception &e) {
        if (!lenient)
            throw;
        // Lenient reading is all or nothing: with three entries and an unreadable second, the
        // result is empty, not the first one alone.
        DevDebugExtension::toLog(QString::fromUtf8(e.what()),
                                 QStringLiteral("Error While decoding the offline data => "));
        return {};
    }
    return out;
}

// Not a coroutine: the JSON is built and put is called during the call itself, so the queue
// reference need not outlive it, and a box that is not open raises at once.
QCoro::Task<> HiveServices::writeQueue(const QList<UploadAudioModel> &queue) {
    Json list = Json::array();
    for (const auto &entry : queue)
        list.push_back(entry.toJson());
    Box *b = box(pendingUploadAudioBox);
    if (!b)
        throw std::runtime_error("The pending-upload box is not open.");
    return b->put(pendingUploadAudioBox, QString::fromStdString(list.dump()));
}

// Each queue change reads, changes and writes the whole queue without suspending in between, so
// two changes can never interleave on the event loop. A queue that cannot be read is never
// replaced: the caller gets the error and every stored entry stays.
QCoro::Task<> HiveServices::storePendingUploadAudios(UploadAudioModel model) {
    QList<UploadAudioModel> queue = readQueueStrict();
    queue.append(std::move(model));
    co_await writeQueue(queue);
}

QCoro::Task<> HiveServices::removePendingUploadAudio() {
    QList<UploadAudioModel> queue = readQueueStrict();
    DevDebugExtension::toLog(QStringLiteral("Remove Triggered successfully "));
    if (!queue.isEmpty()) {
        const UploadAudioModel &first = queue.first();
        // Only a recording with a path and is_upload unset is deleted from disk; the entry leaves
        // the queue either way. The reference to the first entry is invalid after removeFirst, so
        // the file must be handled before it.
        if (first.recordedPath && !first.is_upload)
            StorageServices::deleteFile(*first.recordedPath);
        queue.removeFirst();
    }
    // Also runs for an empty queue, which is then stored as an empty list.
    co_await writeQueue(queue);
}

QCoro::Task<bool> HiveServices::removePendingUploadAudioEntry(UploadAudioModel model) {
    QList<UploadAudioModel> queue = readQueueStrict();
    // Stops at the first match, so an equal entry further on stays: removing B from A, B, B leaves
    // A, B. Without a match nothing is written.
    for (qsizetype i = 0; i < queue.size(); ++i) {
        if (!(queue[i] == model))
            continue;
        if (queue[i].recordedPath && !queue[i].is_upload)
            StorageServices::deleteFile(*queue[i].recordedPath);
        queue.removeAt(i);
        co_await writeQueue(queue);
        co_return true;
    }
    co_return false;
}

// Entries follow the lenient rule of the upload queue, one unreadable entry emptying the result,
// while malformed JSON or a value that is not a list raises.
QList<AppointmentDetails> HiveServices::getLocalAppointments() const {
    const auto text = readText(appointmentsBox, appointmentsBox);
    if (!text)
        return {};
    const Json list = json_reader::parse(text->toUtf8());
    if (!list.is_array())
        throw ReadError("The stored appointments are not a list.");
    QList<AppointmentDetails> out;
    try {
        for (const Json &entry : list)
            out.append(AppointmentDetails::fromJson(entry));
    } catch (const std::exception &) {
        return {};
    }
    return out;
}

QCoro::Task<> HiveServices::storeLocalAppointments(QList<AppointmentDetails> list) {
    Box *b = box(appointmentsBox);
    // Raises before anything is removed, where writeText would have dropped the write silently.
    if (!b)
        throw std::runtime_error("The appointments box is not open.");
    co_await b->remove(appointmentsBox);
    Json array = Json::array();
    for (const auto &entry : list)
        array.push_back(entry.toJson());
    co_await b->put(appointmentsBox, QString::fromStdString(array.dump()));
}

std::optional<QString> HiveServices::getPin() const {
    return readText(securityPinBox, securityPinBox);
}

// With no PIN stored, every typed value fails.
bool HiveServices::checkPin(const QString &typed) const {
    const auto stored = getPin();
    return stored && secrets::verifyPin(*stored, typed);
}

bool HiveServices::pinUnreadable() const {
    if (mPinDamaged)
        return true;
    Box *b = box(securityPinBox);
    const auto value = b ? b->get(securityPinBox) : std::nullopt;
    // An absent value is not damage, it means no PIN was set; a value that is not text, or is
    // empty text, counts as unreadable.
    return value && (!std::holds_alternative<QString>(*value) || std::get<QString>(*value).isEmpty());
}

QCoro::Task<> HiveServices::storePin(QString pin) {
    co_await writeText(securityPinBox, securityPinBox, secrets::hashPin(pin));
    // Reached only when the write did not raise, so a failed write leaves the damage mark in
    // place.
    mPinDamaged = false;
}

QCoro::Task<> HiveServices::deletePin() {
    if (Box *b = box(securityPinBox)) {
        co_await b->clear();
        mPinDamaged = false;
    }
}

// The theme flag is true by default: when the box is not open, nothing is stored or the stored
// value is not a bool.
bool HiveServices::getTheme() const {
    Box *b = box(themeBox);
    if (!b)
        return true;
    const auto value = b->get(themeBox);
    if (!value || !std::holds_alternative<bool>(*value))
        return true;
    return std::get<bool>(*value);
}

QCoro::Task<> HiveServices::storeTheme(bool flag) {
    if (Box *b = box(themeBox))
        co_await b->put(themeBox, flag);
}

void HiveServices::clearAllDatas() {
    // The boxes clear in call order with every other write, so a sign-in that follows at once
    // keeps its new token.
    for (const QString &name : {doctorBox, userDataBox, appointmentsBox, pendingUploadAudioBox, googleBox}) {
        Box *b = box(name);
        if (!b)
            continue;
        // Each box has its own handler, so a failure in one is logged and the remaining boxes are
        // still cleared.
        try {
            b->clearNow();
        } catch (const std::exception &e) {
            DevDebugExtension::toLog(QString::fromUtf8(e.what()),
                                     QStringLiteral("clearAllDatas got this error =>"));
        }
    }
}
