/*
 * Keeps the client's local state in named boxes on disk: the token, the profile, appointments,
 * PIN, theme and the queue of recordings waiting for upload. Most of the code serves that queue,
 * whose box holds one record per recording under a numbered key, first as queued and later as
 * taken. Reads go through two in-memory indexes that are rebuilt when the box has changed behind
 * them, and changes go through writeQueueNow, which writes the box and then brings the indexes
 * along. A single list left by an earlier version is split into such records first, and text that
 * cannot be decoded is moved to a file of its own. init must name the folder before openBoxes, and
 * until the boxes are open the queue's writers throw while simple reads give nothing.
 */
#include "services/common/hive_services.h"

#include "base/account/user_info.h"
#include "base/common/dev_debug_extension.h"
#include "base/common/json_reader.h"
#include "base/visits/appointment_details.h"
#include "base/visits/upload_audio_model.h"
#include "services/common/box_store.h"
#include "services/common/secrets.h"
#include "services/common/storage_services.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <stdexcept>

namespace {
// These prefixes are part of the stored data: "entry/12" is a recording still to be sent,
// "taken/12" one marked as taken. The two number series are independent. Changing either text
// would leave records already on disk unrecognised.
const QString kEntryPrefix = QStringLiteral("entry/");
const QString kTakenPrefix = QStringLiteral("taken/");

// One folder for the whole process, shared by all instances; it is empty until init sets it.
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

// The queue's box gets its durability and scrubbing settings before dropQueuedCopiesOfTaken,
// because that call may already write to it. The count of unreadable entries comes after, when the
// box is in its final state.
QCoro::Task<> HiveServices::openBoxes() {
    const QString boxes[] = {doctorBox,      appointmentsBox, userDataBox, pendingUploadAudioBox,
                             securityPinBox, themeBox,        googleBox};
    for (const QString &name : boxes)
        mBoxes[name] = co_await mStore->open(storeFolder(), name);
    // "Audio will be uploaded soon!" promises the queue entry: its writes are on the disk before
    // they report success. The token's writes are too (below); every other box is left to the
    // system's write-back.
    mBoxes[pendingUploadAudioBox]->setDurable(true);
    // A removed entry's particulars leave the file with it, at the cost of its own frames.
    mBoxes[pendingUploadAudioBox]->setScrubsRemovedValues(true);
    // A damaged box could look just like one in which no PIN was ever set. The flag lets
    // pinUnreadable tell the two apart until storePin or deletePin clears it.
    mPinDamaged = mBoxes[securityPinBox]->recoveredBytes() > 0;
    dropQueuedCopiesOfTaken();
    // Entries whose last frame was damaged, and that no older frame still holds: their
    // recordings, unnamed now, are offered as recovered ones; the provider is told how many.
    const Box &queue = *mBoxes[pendingUploadAudioBox];
    const QStringList damaged = queue.damagedTextKeys(kEntryPrefix);
    // If "entry/3" and "entry/5" had damaged frames but an older frame still supplies "entry/5",
    // only "entry/3" is counted.
    mUnreadableEntries = int(std::count_if(damaged.begin(), damaged.end(),
                                           [&queue](const QString &key) { return !queue.containsKey(key); }));
    if (mUnreadableEntries > 0) {
        mQueueNoticeDue = true;
        DevDebugExtension::toLog(QStringLiteral("%1 pending uploads were damaged; their bytes are kept in %2")
                                     .arg(mUnreadableEntries)
                                     .arg(queue.damageCopyPath()),
                                 QStringLiteral("Hive "));
    }
    DevDebugExtension::toLog(QStringLiteral(" Hive Box opened"), QStringLiteral("Hive "));
}

// The pointer is borrowed from mBoxes. It is null for an unknown name or before openBoxes, so
// callers test it.
Box *HiveServices::box(const QString &name) const {
    auto it = mBoxes.find(name);
    return it == mBoxes.end() ? nullptr : it->second.get();
}

int HiveServices::syncCount(const QString &boxName) const {
    const Box *b = box(boxName);
    return b ? b->syncCount() : 0;
}

qint64 HiveServices::bytesWritten(const QString &boxName) const {
    const Box *b = box(boxName);
    return b ? b->bytesWritten() : 0;
}

// A missing box, a missing key and a value that is not text all look the same to the caller: no
// value.
std::optional<QString> HiveServices::readText(const QString &boxName, const QString &key) const {
    Box *b = box(boxName);
    if (!b)
        return std::nullopt;
    const auto value = b->get(key);
    if (!value || !std::holds_alternative<QString>(*value))
        return std::nullopt;
    return std::get<QString>(*value);
}

// The parameters are taken by value because the coroutine may suspend while it still needs them. A
// box that is not open makes this a silent no-op, unlike the queue's writers, which throw.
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

// The sealed token is written with putNow, before the first possible suspension, so its place
// among other immediate writes such as clearAllDatas is that of the calls. The Google flag is
// reset with each new token; a caller that wants it true must write it afterwards.
QCoro::Task<> HiveServices::storeJwtToken(QString token) {
    if (Box *b = box(doctorBox))
        b->putNow(jwtKey, secrets::seal(token), true);
    if (Box *g = box(googleBox))
        co_await g->put(isGoogleKey, false);
}

QCoro::Task<> HiveServices::deleteJwtToken() {
    // Synced too: a sign-out must not come undone at the next start.
    if (Box *b = box(doctorBox))
        b->removeNow(jwtKey, true);
    co_return;
}

// A profile that cannot be decoded is logged and reported as absent, so callers see no exception.
// The box's name doubles as the key of its only value here.
std::optional<UserInfo> HiveServices::getUserData() const {
    const auto text = readText(userDataBox, userDataBox);
    if (!text)
        return std::nullopt;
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

// Throws on a closed box, so that an empty list can only mean that there are no readable entries.
QList<HiveServices::QueueEntry> HiveServices::readQueueStrict() const {
    if (!box(pendingUploadAudioBox))
        throw std::runtime_error("The pending-upload box is not open.");
    return readQueue(/*strict=*/true);
}

// The lenient counterpart of readQueueStrict: a closed box gives an empty list, and a failure to
// move or set aside old text is logged instead of thrown.
QList<UploadAudioModel> HiveServices::getPendingUploadAudios() const {
    QList<UploadAudioModel> out;
    for (QueueEntry &entry : readQueue(/*strict=*/false))
        out.append(std::move(entry.model));
    return out;
}

namespace {

// The result of decoding an old list. When whole is false, entries still holds what could be read,
// and problem names the last failure met.
struct DecodedQueue {
    QList<UploadAudioModel> entries;
    bool whole = true;
    QString problem;
};

// One bad element does not cost the others: of three with an unreadable second, the first and
// third are returned and whole is false. Text that does not parse, or is not a list, gives no
// entries at all.
DecodedQueue decodeQueue(const QString &text) {
    DecodedQueue out;
    Json list;
    try {
        list = json_reader::parse(text.toUtf8());
    } catch (const std::exception &e) {
        out.whole = false;
        out.problem = QString::fromUtf8(e.what());
        return out;
    }
    if (!list.is_array()) {
        out.whole = false;
        out.problem = QStringLiteral("The stored pending uploads are not a list.");
        return out;
    }
    out.entries.reserve(qsizetype(list.size()));
    for (const Json &entry : list) {
        try {
            out.entries.append(UploadAudioModel::fromJson(entry));
        } catch (const std::exception &e) {
            out.whole = false;
            out.problem = QString::fromUtf8(e.what());
        }
    }
    return out;
}

// Turns every decoding failure into an empty result. problem must point to a string and is written
// only on failure.
std::optional<UploadAudioModel> decodeEntry(const std::optional<BoxValue> &value, QString *problem) {
    if (!value || !std::holds_alternative<QString>(*value)) {
        *problem = QStringLiteral("A stored pending upload is not a text.");
        return std::nullopt;
    }
    try {
        return UploadAudioModel::fromJson(json_reader::parse(std::get<QString>(*value).toUtf8()));
    } catch (const std::exception &e) {
        *problem = QString::fromUtf8(e.what());
        return std::nullopt;
    }
}

QString entryText(const UploadAudioModel &entry) {
    return QString::fromStdString(entry.toJson().dump());
}

// The entry keys of the box (or those of another prefix) with their sequence numbers, in order.
std::vector<std::pair<qint64, QString>> entryKeys(const Box &box, const QString &prefix = kEntryPrefix) {
    std::vector<std::pair<qint64, QString>> out;
    for (QString &key : box.textKeys()) {
        if (!key.startsWith(prefix))
            continue;
        bool ok = false;
        // The number is compared as a number, not as text, so "entry/10" sorts after "entry/9".
        // Keys whose remainder is not a number are skipped.
        const qint64 sequence = QStringView(key).mid(prefix.size()).toLongLong(&ok);
        if (ok)
            out.emplace_back(sequence, std::move(key));
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The text goes to a new file beside the box, readable by the owner only (it holds patient
// names). Gives the file's path; throws when the whole text could not be written.
QString setAside(const QString &folder, const QString &text) {
    // The stamp is only as fine as a second; a further file within the same second gets "_1", then
    // "_2", before ".txt".
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
    QString path;
    for (int n = 0;; ++n) {
        path = QDir(folder).filePath(QStringLiteral("pendinguploadaudio.unreadable_") + stamp +
                                     (n ? QLatin1Char('_') + QString::number(n) : QString()) +
                                     QStringLiteral(".txt"));
        if (!QFileInfo::exists(path))
            break;
    }
    QFile file(path);
    // NewOnly makes the open fail if the file has appeared since the check above, so an earlier
    // set-aside text is never overwritten.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw std::runtime_error("The unreadable pending uploads cannot be set aside: " +
                                 file.errorString().toStdString());
    // Narrowed while the file is still empty, before any patient name is written to it.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QByteArray bytes = text.toUtf8();
    // A short write or a failed flush removes the partial file and throws. Callers delete the
    // original only after this function returns, so the text then still exists in the box.
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    file.close();
    if (!written) {
        file.remove();
        throw std::runtime_error("The unreadable pending uploads could not be written aside.");
    }
    return path;
}

} // namespace

// queueKey(7) gives "entry/7". Zero and negative numbers are valid too, such as "entry/-2",
// because migrateLegacyQueue may number backwards from the first kept entry.
QString HiveServices::queueKey(qint64 sequence) {
    return kEntryPrefix + QString::number(sequence);
}

QString HiveServices::takenKey(qint64 sequence) {
    return kTakenPrefix + QString::number(sequence);
}

namespace {
// The sequence number of a key of the prefix, or none.
std::optional<qint64> sequenceOf(const QString &key, const QString &prefix) {
    if (!key.startsWith(prefix))
        return std::nullopt;
    bool ok = false;
    const qint64 sequence = QStringView(key).mid(prefix.size()).toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return sequence;
}
// The index a key of the queue's box belongs to, with the key's sequence number; null for keys
// of neither prefix.
template <typename Index> Index *indexFor(Index &queued, Index &taken, const QString &key, qint64 &sequence) {
    if (const std::optional<qint64> found = sequenceOf(key, kEntryPrefix)) {
        sequence = *found;
        return &queued;
    }
    if (const std::optional<qint64> found = sequenceOf(key, kTakenPrefix)) {
        sequence = *found;
        return &taken;
    }
    return nullptr;
}
} // namespace

// Each position stands in entries and in exactly one of the three side collections: unreadable,
// withoutId or byId. Erasing first takes a replaced entry out of the collection that its old
// content had put it in; otherwise a changed id would leave a stale reference behind.
void HiveServices::EntryIndex::put(const Position &at, std::optional<UploadAudioModel> model) {
    erase(at);
    if (!model)
        unreadable.insert(at);
    else if (model->entryId.isEmpty())
        withoutId.insert(at);
    else
        byId[model->entryId].insert(at);
    // Last, because the move may empty the model whose id the branches above read.
    entries.emplace(at, std::move(model));
}

// The stored model tells which side collection holds the position, so it is consulted before the
// entry itself goes. An id whose last position leaves is dropped from byId as well.
void HiveServices::EntryIndex::erase(const Position &at) {
    const auto it = entries.find(at);
    if (it == entries.end())
        return;
    if (!it->second) {
        unreadable.erase(at);
    } else if (it->second->entryId.isEmpty()) {
        withoutId.erase(at);
    } else if (const auto same = byId.find(it->second->entryId); same != byId.end()) {
        same->erase(at);
        if (same->empty())
            byId.erase(same);
    }
    entries.erase(it);
}

void HiveServices::EntryIndex::clear() {
    entries.clear();
    byId.clear();
    withoutId.clear();
    unreadable.clear();
}

// Gives a pointer into entries, or null. It lasts only until that entry is replaced or erased or
// the index is rebuilt, so callers copy the key, and the model if needed, before writing. When
// several entries share an id, the first position is returned.
const std::pair<const HiveServices::EntryIndex::Position, std::optional<UploadAudioModel>> *
HiveServices::EntryIndex::find(const UploadAudioModel &model) const {
    // An entry with an identity is that entry only; entries of older versions, without one, are
    // the same when they are equal (isSameEntry).
    if (!model.entryId.isEmpty()) {
        const auto same = byId.constFind(model.entryId);
        if (same == byId.constEnd() || same->empty())
            return nullptr;
        return &*entries.find(*same->begin());
    }
    for (const Position &at : withoutId) {
        const auto it = entries.find(at);
        if (*it->second == model)
            return &*it;
    }
    return nullptr;
}

// The indexes are a cache of the queue's box, valid while both the box and its change count are
// those last seen. Any other write to the box, such as the one in migrateLegacyQueue, moves the
// count and causes a full rebuild here. Queued records that cannot be decoded are indexed without
// a model, which is how setAsideUnreadableEntries finds them; unreadable taken ones are logged and
// stay in the box.
void HiveServices::refreshIndex() const {
    const Box *b = box(pendingUploadAudioBox);
    if (b && b == mIndexedBox && b->changeCount() == mIndexedChange)
        return;
    mQueued.clear();
    mTaken.clear();
    mIndexedBox = b;
    if (!b)
        return;
    mIndexedChange = b->changeCount();
    for (const QString &key : b->textKeys()) {
        qint64 sequence = 0;
        auto *index = indexFor(mQueued, mTaken, key, sequence);
        if (!index)
            continue;
        QString problem;
        std::optional<UploadAudioModel> model = decodeEntry(b->get(key), &problem);
        if (!model && index == &mTaken)
            DevDebugExtension::toLog(problem, QStringLiteral("A taken upload cannot be read => "));
        index->put({sequence, key}, std::move(model));
    }
}

// The single path by which queue records change by model: a key with a model is written, a key
// without one is removed. The changes reach the box in the order given, and callers rely on that
// order for what a write cut short leaves behind. If the write throws, the indexes are not
// patched.
void HiveServices::writeQueueNow(const std::vector<QueueChange> &changes) const {
    Box *b = box(pendingUploadAudioBox);
    if (!b)
        throw std::runtime_error("The pending-upload box is not open.");
    std::vector<Box::Change> frames;
    frames.reserve(changes.size());
    for (const auto &[key, model] : changes)
        frames.emplace_back(key, model ? std::optional<BoxValue>(entryText(*model)) : std::nullopt);
    // Must be read before the write, which itself moves the count. With the index and the box both
    // at 41, the patch below runs only if the box then stands at 42; otherwise the next
    // refreshIndex rebuilds everything.
    const bool inStep = b == mIndexedBox && b->changeCount() == mIndexedChange;
    b->writeAllNow(frames);
    // Anything but the one write this made leaves the indexes to be built again.
    if (!inStep || b->changeCount() != mIndexedChange + 1)
        return;
    mIndexedChange = b->changeCount();
    for (std::size_t i = 0; i < changes.size(); ++i) {
        const QString &key = changes[i].first;
        qint64 sequence = 0;
        auto *index = indexFor(mQueued, mTaken, key, sequence);
        if (!index)
            continue;
        if (!frames[i].second) {
            index->erase({sequence, key});
            continue;
        }
        // As a later read would decode it from the file.
        QString problem;
        index->put({sequence, key}, decodeEntry(frames[i].second, &problem));
    }
}

// To be called before looking an entry up in mQueued for a change. It moves an old list into
// single entries, sets unreadable ones aside and refreshes the indexes on the way. Both steps are
// strict, so a failure throws before the caller has changed anything.
void HiveServices::prepareQueueChange() const {
    if (!box(pendingUploadAudioBox))
        throw std::runtime_error("The pending-upload box is not open.");
    migrateLegacyQueue(/*strict=*/true);
    setAsideUnreadableEntries(/*strict=*/true);
}

// Records come in the order of their numbers; those that cannot be decoded are left out.
QList<HiveServices::QueueEntry> HiveServices::readTaken() const {
    QList<QueueEntry> out;
    refreshIndex();
    out.reserve(qsizetype(mTaken.entries.size()));
    for (const auto &[at, model] : mTaken.entries)
        if (model)
            out.append(QueueEntry{at.second, *model});
    return out;
}

QList<UploadAudioModel> HiveServices::getTakenUploads() const {
    QList<UploadAudioModel> out;
    for (QueueEntry &entry : readTaken())
        out.append(std::move(entry.model));
    return out;
}

// Finishes what a cut-short markUploadTaken left, and undoes a cut-short requeueTakenUpload: if
// "taken/4" and "entry/9" carry the same id, "entry/9" goes. Taken records without an id are not
// matched. A failed write is only logged, so the boxes still open.
void HiveServices::dropQueuedCopiesOfTaken() {
    if (!box(pendingUploadAudioBox))
        return;
    refreshIndex();
    // A set, so that two taken records with the same id do not list the same queued key twice.
    std::set<EntryIndex::Position> copies;
    for (const auto &[at, model] : mTaken.entries) {
        if (!model || model->entryId.isEmpty())
            continue;
        if (const auto same = mQueued.byId.constFind(model->entryId); same != mQueued.byId.constEnd())
            copies.insert(same->begin(), same->end());
    }
    if (copies.empty())
        return;
    std::vector<QueueChange> changes;
    for (const EntryIndex::Position &at : copies)
        changes.emplace_back(at.second, std::nullopt);
    try {
        writeQueueNow(changes);
    } catch (const std::exception &e) {
        DevDebugExtension::toLog(QString::fromUtf8(e.what()), QStringLiteral("Hive "));
    }
}

QCoro::Task<> HiveServices::markUploadTaken(UploadAudioModel entry) {
    prepareQueueChange();
    std::vector<QueueChange> changes;
    // The taken form first: a write cut short after it leaves both, and the queued copy goes at
    // the next opening; never neither.
    changes.emplace_back(takenKey(mTaken.nextSequence()), entry);
    // An entry that is no longer in the queue is still recorded as taken; there is just nothing to
    // remove.
    if (const auto *queued = mQueued.find(entry))
        changes.emplace_back(queued->first.second, std::nullopt);
    writeQueueNow(changes);
    co_return;
}

QCoro::Task<bool> HiveServices::updateTakenUpload(UploadAudioModel was, UploadAudioModel now) {
    refreshIndex();
    const auto *taken = mTaken.find(was);
    if (!taken)
        co_return false;
    // Written under the same key, so the record keeps its place in the order.
    writeQueueNow({{taken->first.second, now}});
    co_return true;
}

QCoro::Task<bool> HiveServices::removeTakenUpload(UploadAudioModel model) {
    refreshIndex();
    const auto *taken = mTaken.find(model);
    if (!taken)
        co_return false;
    // Copied because taken points into the index, and the write below erases that very entry.
    const QString key = taken->first.second;
    const UploadAudioModel stored = *taken->second;
    // The recording before its record: a record without its file is dropped by the next
    // confirmation, a file without its record would be offered again as a lost recording.
    if (ownsRecording(stored) && !StorageServices::deleteFile(*stored.recordedPath))
        co_return false;
    writeQueueNow({{key, std::nullopt}});
    co_return true;
}

QCoro::Task<bool> HiveServices::requeueTakenUpload(UploadAudioModel model, UploadAudioModel queued) {
    if (!box(pendingUploadAudioBox))
        throw std::runtime_error("The pending-upload box is not open.");
    refreshIndex();
    const auto *taken = mTaken.find(model);
    if (!taken)
        co_return false;
    // The key is copied out before the migration, because the second refreshIndex may rebuild the
    // index that taken points into. That refresh is needed so that nextSequence takes the entries
    // just moved into account.
    const QString key = taken->first.second;
    migrateLegacyQueue(/*strict=*/true);
    refreshIndex();
    // The queued form first: a write cut short leaves it taken (the next opening drops the
    // queued copy), never lost.
    writeQueueNow({{queueKey(mQueued.nextSequence()), queued}, {key, std::nullopt}});
    co_return true;
}

// If setAside throws, neither the path nor the notice is recorded and the caller never reaches its
// removal of the original, so the provider is told of a file only when one was written.
void HiveServices::setQueueTextAside(const QString &text, const QString &problem) const {
    // Left as it is, the text would block every later write and every drain: it is kept in a
    // file of its own and the queue goes on with what could be read.
    DevDebugExtension::toLog(problem, QStringLiteral("Error While decoding the offline data => "));
    const QString path = setAside(storeFolder(), text);
    mSetAsidePath = path;
    mQueueNoticeDue = true;
    DevDebugExtension::toLog(QStringLiteral("The unreadable pending uploads were set aside in ") + path,
                             QStringLiteral("Hive "));
}

// An old list sits as one JSON text under the box's own name. An empty result means that there was
// none or that it has been moved. Entries are returned only when the move failed and strict is
// false, so that the caller can still show them although they have no keys yet.
QList<UploadAudioModel> HiveServices::migrateLegacyQueue(bool strict) const {
    Box *b = box(pendingUploadAudioBox);
    if (!b || !b->containsKey(pendingUploadAudioBox))
        return {};
    const auto value = b->get(pendingUploadAudioBox);
    DecodedQueue decoded;
    if (value && std::holds_alternative<QString>(*value))
        decoded = decodeQueue(std::get<QString>(*value));
    try {
        if (!decoded.whole)
            setQueueTextAside(std::get<QString>(*value), decoded.problem);

        // Entries already kept one by one that the list holds too were written by a move that
        // was cut short: the list has them in their place.
        std::vector<Box::Change> changes;
        std::optional<qint64> firstKept;
        // Entries already in the list are removed first and then written again from the list. The
        // order matters, since a repeated move can choose the same keys as the one cut short.
        for (const auto &[sequence, key] : entryKeys(*b)) {
            QString problem;
            const std::optional<UploadAudioModel> entry = decodeEntry(b->get(key), &problem);
            const bool listed = entry && std::any_of(decoded.entries.cbegin(), decoded.entries.cend(),
                                                     [&](const UploadAudioModel &listedEntry) {
                                                         return isSameEntry(listedEntry, *entry);
                                                     });
            if (listed)
                changes.emplace_back(key, std::nullopt);
            else if (!firstKept)
                firstKept = sequence;
        }
        // Places the list directly before the entries that stay, in its own order. With three
        // listed entries and a first kept number of 5, they get 2, 3 and 4; with none kept, they
        // get -2, -1 and 0.
        qint64 next = firstKept.value_or(1) - qint64(decoded.entries.size());
        for (const UploadAudioModel &entry : std::as_const(decoded.entries))
            changes.emplace_back(queueKey(next++), entryText(entry));
        // The list goes last: a write cut short leaves it, and the move starts again.
        changes.emplace_back(pendingUploadAudioBox, std::nullopt);
        b->writeAllNow(changes);
    } catch (const std::exception &e) {
        if (!mSetAsideFailureLogged)
            DevDebugExtension::toLog(QString::fromUtf8(e.what()), QStringLiteral("Hive "));
        // The move is tried again at each read, so the flag, shared with
        // setAsideUnreadableEntries, keeps a lasting failure from filling the log.
        mSetAsideFailureLogged = true;
        if (strict)
            throw;
        return decoded.entries;
    }
    return {};
}

// Makes room for queue changes by moving undecodable entries to files. When one fails and strict
// is false, that entry stays in the box for the next attempt and the loop goes on with the others.
void HiveServices::setAsideUnreadableEntries(bool strict) const {
    refreshIndex();
    if (mQueued.unreadable.empty())
        return;
    Box *b = box(pendingUploadAudioBox);
    // A copy, because writeQueueNow erases from mQueued.unreadable while the loop runs.
    const std::set<EntryIndex::Position> unreadable = mQueued.unreadable;
    for (const auto &[sequence, key] : unreadable) {
        const auto value = b->get(key);
        QString problem;
        // Decoded again only for the reason of the failure, which the index does not keep.
        decodeEntry(value, &problem);
        try {
            const QString text =
                value && std::holds_alternative<QString>(*value)
                    ? std::get<QString>(*value)
                    : QString::fromLatin1(value && std::get<bool>(*value) ? "true" : "false");
            setQueueTextAside(text, problem);
            // Only after the text is in its file; the other order could lose it if writing the
            // file failed.
            writeQueueNow({{key, std::nullopt}});
        } catch (const std::exception &e) {
            if (!mSetAsideFailureLogged)
                DevDebugExtension::toLog(QString::fromUtf8(e.what()), QStringLiteral("Hive "));
            mSetAsideFailureLogged = true;
            if (strict)
                throw;
        }
    }
}

// Entries that could not be moved out of an old list come first and carry an empty key. That
// happens only in a lenient read: a strict one has either moved them or thrown, so its keys can be
// used for writing.
QList<HiveServices::QueueEntry> HiveServices::readQueue(bool strict) const {
    QList<QueueEntry> out;
    if (!box(pendingUploadAudioBox))
        return out;
    for (UploadAudioModel &entry : migrateLegacyQueue(strict))
        out.append(QueueEntry{QString(), std::move(entry)});
    setAsideUnreadableEntries(strict);
    refreshIndex();
    out.reserve(out.size() + qsizetype(mQueued.entries.size()));
    for (const auto &[at, model] : mQueued.entries)
        if (model)
            out.append(QueueEntry{at.second, *model});
    return out;
}

// Answers from the index without copying the whole queue, and falls back to the full strict read
// only where something has to be moved or set aside first. An empty queue gives no value; a closed
// box throws.
std::optional<HiveServices::QueueEntry> HiveServices::firstQueueEntry() const {
    Box *b = box(pendingUploadAudioBox);
    if (!b)
        throw std::runtime_error("The pending-upload box is not open.");
    // A list of an earlier version still to move, or a first entry that cannot be read: the whole
    // read moves it or sets it aside, as it would for any change.
    auto wholeRead = [this]() -> std::optional<QueueEntry> {
        QList<QueueEntry> queue = readQueueStrict();
        if (queue.isEmpty())
            return std::nullopt;
        return std::move(queue.first());
    };
    if (b->containsKey(pendingUploadAudioBox))
        return wholeRead();
    refreshIndex();
    if (mQueued.entries.empty())
        return std::nullopt;
    const auto &[at, model] = *mQueued.entries.begin();
    if (model)
        return QueueEntry{at.second, *model};
    return wholeRead();
}

QString HiveServices::unreadableEntriesMessage(int count) {
    if (count == 1)
        return QStringLiteral(
            "One recording waiting for upload could not be read back. If its audio is still "
            "on this computer, it is offered in Pending Uploads.");
    return QStringLiteral("%1 recordings waiting for upload could not be read back. Those whose audio is "
                          "still on this computer are offered in Pending Uploads.")
        .arg(count);
}

// Gives the notice once: the flag is cleared here, and later calls return an empty text until
// another problem sets it again.
QString HiveServices::takeQueueNotice() {
    if (!mQueueNoticeDue)
        return {};
    mQueueNoticeDue = false;
    QStringList said;
    if (!mSetAsidePath.isEmpty())
        said << queueSetAsideMessage;
    if (mUnreadableEntries > 0)
        said << unreadableEntriesMessage(mUnreadableEntries);
    return said.join(QLatin1Char(' '));
}

// An entry with an id never equals one without, even if everything else agrees, because an id on
// either side makes the ids alone decide.
bool HiveServices::isSameEntry(const UploadAudioModel &a, const UploadAudioModel &b) {
    if (!a.entryId.isEmpty() || !b.entryId.isEmpty())
        return a.entryId == b.entryId;
    return a == b;
}

// Decides whether a file may be deleted along with its entry. The name must start with "visit_"
// and the file must lie directly in the application's support folder; the same name in a subfolder
// does not count.
bool HiveServices::isClientCopy(const QString &path) {
    const QFileInfo file(path);
    return file.fileName().startsWith(QLatin1String("visit_")) &&
           file.absolutePath() == QFileInfo(StorageServices::getAppSupportPath()).absoluteFilePath() &&
           StorageServices::isInsideOwnFolders(path);
}

// A true result also guarantees that recordedPath holds a value, which callers rely on when they
// dereference it to delete the file.
bool HiveServices::ownsRecording(const UploadAudioModel &entry) {
    if (!entry.recordedPath || entry.recordedPath->isEmpty())
        return false;
    // A direct upload's entry does not tell a picked file from a recording: only its copy goes.
    if (!entry.is_upload && entry.uploadForm != UploadAudioModel::uploadFormDirect)
        return true;
    return isClientCopy(*entry.recordedPath);
}

// Each queue change reads the queue and writes its change without suspending in between, so two
// changes can never interleave on the event loop. A queue that cannot be read is never changed
// before its text has been set aside. An append writes the one entry, after the last one.
QCoro::Task<> HiveServices::storePendingUploadAudios(UploadAudioModel model) {
    if (!box(pendingUploadAudioBox))
        throw std::runtime_error("The pending-upload box is not open.");
    // Only the old list is moved here. Unlike the changes that go through prepareQueueChange, a
    // single unreadable entry does not stand in the way of queuing a new recording.
    migrateLegacyQueue(/*strict=*/true);
    refreshIndex();
    writeQueueNow({{queueKey(mQueued.nextSequence()), model}});
    co_return;
}

QCoro::Task<> HiveServices::removePendingUploadAudio() {
    const std::optional<QueueEntry> first = firstQueueEntry();
    DevDebugExtension::toLog(QStringLiteral("Remove Triggered successfully "));
    // An empty queue is not an error: nothing is deleted or written.
    if (first) {
        if (ownsRecording(first->model))
            StorageServices::deleteFile(*first->model.recordedPath);
        writeQueueNow({{first->key, std::nullopt}});
    }
    co_return;
}

// Finds the entry by identity instead of position, so it does not matter what has been added or
// removed ahead of it. False means that it is no longer queued.
QCoro::Task<bool> HiveServices::removePendingUploadAudioEntry(UploadAudioModel model) {
    prepareQueueChange();
    const auto *found = mQueued.find(model);
    if (!found)
        co_return false;
    // Key and model are copied because the write below erases the index entry that found points
    // to.
    const QString key = found->first.second;
    const UploadAudioModel stored = *found->second;
    if (ownsRecording(stored))
        StorageServices::deleteFile(*stored.recordedPath);
    writeQueueNow({{key, std::nullopt}});
    co_return true;
}

QCoro::Task<bool> HiveServices::updatePendingUploadAudio(UploadAudioModel was, UploadAudioModel now) {
    prepareQueueChange();
    const auto *found = mQueued.find(was);
    if (!found)
        co_return false;
    // Reusing the key keeps the recording's place in the queue.
    writeQueueNow({{found->first.second, now}});
    co_return true;
}

// Nothing stored gives an empty list, and stored text that is not a list throws. A single entry
// that cannot be decoded discards the whole list, so callers never get a partial one.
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

// The stored text is a hash from storePin, so the typed PIN is checked through verifyPin and not
// by comparing texts. Without a stored PIN no input matches.
bool HiveServices::checkPin(const QString &typed) const {
    const auto stored = getPin();
    return stored && secrets::verifyPin(*stored, typed);
}

// Separates a PIN that is there but unusable from none at all: damage found at opening, a value
// that is not text and an empty text give true, a missing value gives false.
bool HiveServices::pinUnreadable() const {
    if (mPinDamaged)
        return true;
    Box *b = box(securityPinBox);
    const auto value = b ? b->get(securityPinBox) : std::nullopt;
    return value && (!std::holds_alternative<QString>(*value) || std::get<QString>(*value).isEmpty());
}

QCoro::Task<> HiveServices::storePin(QString pin) {
    co_await writeText(securityPinBox, securityPinBox, secrets::hashPin(pin));
    // Reached only when the write did not throw; after a failure the PIN still counts as damaged.
    mPinDamaged = false;
}

QCoro::Task<> HiveServices::deletePin() {
    if (Box *b = box(securityPinBox)) {
        co_await b->clear();
        mPinDamaged = false;
    }
}

// True is the default whenever no usable flag is stored.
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

// Gives entries without an owner to this provider and leaves those already owned as they are. The
// strict read returns copies with real keys, so writing inside the loop does not disturb it. Each
// entry is its own write: after a failure the earlier ones stay claimed and the rest wait for
// another call.
void HiveServices::claimPendingUploads(const QString &providerId) {
    Box *b = box(pendingUploadAudioBox);
    if (!b || providerId.isEmpty())
        return;
    try {
        for (const QueueEntry &entry : readQueueStrict()) {
            if (entry.model.providerId)
                continue;
            UploadAudioModel owned = entry.model;
            owned.providerId = providerId;
            writeQueueNow({{entry.key, owned}});
        }
    } catch (const std::exception &e) {
        DevDebugExtension::toLog(QString::fromUtf8(e.what()), QStringLiteral("Queue write failed "));
    }
}

// PIN and theme are kept as well. Each box has its own try, so a failure in one does not keep the
// others from being cleared.
void HiveServices::clearAllDatas() {
    // The boxes clear in call order with every other write, so a sign-in that follows at once
    // keeps its new token. The queue is not among them: a recording is kept until the service
    // has it.
    for (const QString &name : {doctorBox, userDataBox, appointmentsBox, googleBox}) {
        Box *b = box(name);
        if (!b)
            continue;
        try {
            b->clearNow();
        } catch (const std::exception &e) {
            DevDebugExtension::toLog(QString::fromUtf8(e.what()),
                                     QStringLiteral("clearAllDatas got this error =>"));
        }
    }
}
