#pragma once

#include "base/account/user_info.h"
#include "base/visits/appointment_details.h"
#include "base/visits/upload_audio_model.h"

#include <QHash>
#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

class Box;
class BoxStore;

// The persistent key-value store: one box file per box in the documents folder. Readers return
// what was written at once; writes of one box reach the file in call order.
class HiveServices {
public:
    inline static const QString jwtKey = QStringLiteral("jwt");
    inline static const QString isGoogleKey = QStringLiteral("isGoogle");
    inline static const QString doctorBox = QStringLiteral("doctor");
    inline static const QString appointmentsBox = QStringLiteral("appointments");
    inline static const QString userDataBox = QStringLiteral("userData");
    inline static const QString pendingUploadAudioBox = QStringLiteral("pendingUploadAudio");
    inline static const QString securityPinBox = QStringLiteral("securityPin");
    inline static const QString themeBox = QStringLiteral("theme");
    inline static const QString googleBox = QStringLiteral("google");

    HiveServices();
    ~HiveServices();
    HiveServices(const HiveServices &) = delete;
    HiveServices &operator=(const HiveServices &) = delete;

    // The folder the boxes live in (the documents folder at start-up); set before openBoxes.
    static void init(const QString &folder);
    static QString folder();

    [[nodiscard]] QCoro::Task<> openBoxes();

    std::optional<QString> getJwtToken() const;
    [[nodiscard]] QCoro::Task<> storeJwtToken(QString token);
    // Forgets the stored token (a sign-in that could not finish leaves none behind).
    [[nodiscard]] QCoro::Task<> deleteJwtToken();

    std::optional<UserInfo> getUserData() const;
    [[nodiscard]] QCoro::Task<> storeUserData(UserInfo info);

    // The queue as stored. A stored text that cannot be read whole is set aside first (see
    // queueSetAsideMessage) and the queue goes on with the entries that could be read.
    QList<UploadAudioModel> getPendingUploadAudios() const;
    [[nodiscard]] QCoro::Task<> storePendingUploadAudios(UploadAudioModel model);
    [[nodiscard]] QCoro::Task<> removePendingUploadAudio();
    // Removes the first entry that is `model` (the drain removes by identity, not position),
    // deleting its recording when the client made it or when it is the client's copy of a
    // picked file. Gives false when no entry matched.
    [[nodiscard]] QCoro::Task<bool> removePendingUploadAudioEntry(UploadAudioModel model);
    // Replaces the entry that is `was` by `now`, in its place. Gives false when no entry matched
    // (nothing is written then).
    [[nodiscard]] QCoro::Task<bool> updatePendingUploadAudio(UploadAudioModel was, UploadAudioModel now);
    // ---- Taken uploads. The service took their upload; each waits with its recording until the
    // service's visit list shows it. They are no part of the queue: getPendingUploadAudios never
    // gives them and nothing sends them again by itself.
    QList<UploadAudioModel> getTakenUploads() const;
    // The entry leaves the queue (by identity) and waits as taken, in one synced write; when no
    // queued entry is it, it is written as taken alone. Raises when it could not be written.
    [[nodiscard]] QCoro::Task<> markUploadTaken(UploadAudioModel entry);
    // Replaces the taken entry that is `was` by `now`; false when none matched.
    [[nodiscard]] QCoro::Task<bool> updateTakenUpload(UploadAudioModel was, UploadAudioModel now);
    // The service shows it, or the provider gave it up: its recording is deleted when the client
    // owns it (ownsRecording), then the entry. False when none matched.
    [[nodiscard]] QCoro::Task<bool> removeTakenUpload(UploadAudioModel entry);
    // The provider sends it again: it leaves the taken ones and joins the end of the queue, in one
    // write, as `queued`. False when none matched.
    [[nodiscard]] QCoro::Task<bool> requeueTakenUpload(UploadAudioModel entry, UploadAudioModel queued);

    // One entry is another when both carry the same entryId; entries without one (written by
    // older versions) are the same when they are equal.
    static bool isSameEntry(const UploadAudioModel &a, const UploadAudioModel &b);
    // Whether removing the entry deletes its file: a recording made here, or the copy the client
    // made of a picked file (never a file where the provider keeps it).
    static bool ownsRecording(const UploadAudioModel &entry);
    // A copy a save made in the application-support folder ("visit_" and the save's stamp).
    static bool isClientCopy(const QString &path);

    inline static const QString queueSetAsideMessage = QStringLiteral(
        "The list of pending uploads could not be read. It was set aside and a new list was started.");
    // The queued entries the opening found damaged and could not read in any form: their frames
    // were kept aside by the box (Box::damageCopyPath), the others were read.
    int unreadableQueueEntries() const { return mUnreadableEntries; }
    static QString unreadableEntriesMessage(int count);
    // The message for the provider after the queue was set aside or lost entries to damage, once;
    // empty otherwise.
    QString takeQueueNotice();
    // Where the last unreadable queue text was set aside (empty when none was).
    QString setAsideQueuePath() const { return mSetAsidePath; }

    QList<AppointmentDetails> getLocalAppointments() const;
    [[nodiscard]] QCoro::Task<> storeLocalAppointments(QList<AppointmentDetails> list);

    // The stored PIN in its protected form (a one-way hash), or a legacy plain PIN.
    std::optional<QString> getPin() const;
    bool hasPin() const { return getPin().has_value(); }
    bool checkPin(const QString &typed) const;
    // The passcode box lost bytes at opening (a damaged or torn file), or holds something that is
    // no passcode: what it gives, none or an older passcode, is not the provider's lock. Cleared
    // when a passcode is stored or deleted.
    bool pinUnreadable() const;
    [[nodiscard]] QCoro::Task<> storePin(QString pin);
    [[nodiscard]] QCoro::Task<> deletePin();

    bool getTheme() const;
    [[nodiscard]] QCoro::Task<> storeTheme(bool flag);

    // Started, not awaited; the PIN, the theme and the pending uploads are kept: each queued
    // entry waits for its own provider's next sign-in.
    void clearAllDatas();
    // Marks the queued entries that name no provider (written by older versions) as those of
    // `providerId`, so that no other provider's session ever sends them. At once, like the clear.
    void claimPendingUploads(const QString &providerId);

    // How many times the open box of that name made the disk take its writes; for tests.
    int syncCount(const QString &boxName) const;
    // How many bytes it wrote to its files; for tests and benchmarks.
    qint64 bytesWritten(const QString &boxName) const;

private:
    Box *box(const QString &name) const;
    std::optional<QString> readText(const QString &boxName, const QString &key) const;
    [[nodiscard]] QCoro::Task<> writeText(QString boxName, QString key, QString value);
    // The queue lives in its box one key per entry ("entry/" and a sequence number, which gives
    // the order), so that an append writes one entry and a removal one deletion.
    struct QueueEntry {
        QString key;
        UploadAudioModel model;
    };
    static QString queueKey(qint64 sequence);
    static QString takenKey(qint64 sequence);
    // The entries of one key prefix of the queue's box, decoded, in key order and by identity.
    // Kept in step with every change written through writeQueueNow, so that a change finds its
    // entry and the next key at the same cost at any length of the queue; built again from the
    // box when the box was changed in any other way (its change count tells).
    struct EntryIndex {
        using Position = std::pair<qint64, QString>;                 // the key's sequence number, the key
        std::map<Position, std::optional<UploadAudioModel>> entries; // none: cannot be read
        QHash<QString, std::set<Position>> byId;                     // readable, with an entryId
        std::set<Position> withoutId;                                // readable, without one
        std::set<Position> unreadable;
        void put(const Position &at, std::optional<UploadAudioModel> model);
        void erase(const Position &at);
        void clear();
        // The first readable entry that is `model` (isSameEntry), in key order.
        const std::pair<const Position, std::optional<UploadAudioModel>> *
        find(const UploadAudioModel &model) const;
        qint64 nextSequence() const { return entries.empty() ? 1 : entries.rbegin()->first.first + 1; }
    };
    // Brings both indexes up to the box as it is.
    void refreshIndex() const;
    // Writes the changes to the queue's box in one write (a missing model deletes its key) and
    // keeps the indexes in step; raises as Box::writeAllNow does.
    using QueueChange = std::pair<QString, std::optional<UploadAudioModel>>;
    void writeQueueNow(const std::vector<QueueChange> &changes) const;
    // Before a change of the queue: an earlier version's list is moved and entries that cannot be
    // read are set aside (raising when that cannot be done), then the indexes are brought up.
    void prepareQueueChange() const;
    // Sets aside the queued entries that cannot be read, and removes them; raises when strict
    // and one could not be set aside.
    void setAsideUnreadableEntries(bool strict) const;
    // The taken entries with their keys, in the order they were taken.
    QList<QueueEntry> readTaken() const;
    // Queued entries that a taken one repeats (a move cut short by a crash) are dropped.
    void dropQueuedCopiesOfTaken();
    // The queue as stored, for a change of it; throws when the box is not open, or when an
    // unreadable text could not be set aside, so that no writer replaces it.
    QList<QueueEntry> readQueueStrict() const;
    // The queue's first entry as the strict read gives it, without decoding the entries behind
    // it: the drain's removal costs the same at any length of the queue.
    std::optional<QueueEntry> firstQueueEntry() const;
    // A stored text that cannot be read whole is copied to a file beside the store, and the
    // readable entries are kept. When the copy cannot be made nothing is written: strict raises,
    // else the readable entries are given.
    QList<QueueEntry> readQueue(bool strict) const;
    // Earlier versions kept the whole queue as one list under the box's own name: it becomes
    // one key per entry, in its order and ahead of any entry already kept so, in one write.
    // Gives the list's entries when they could not be moved (strict raises then).
    QList<UploadAudioModel> migrateLegacyQueue(bool strict) const;
    // Keeps a text that cannot be read in a file beside the store; throws when it cannot.
    void setQueueTextAside(const QString &text, const QString &problem) const;

    std::unique_ptr<BoxStore> mStore;
    std::map<QString, std::shared_ptr<Box>> mBoxes;
    bool mPinDamaged = false;
    int mUnreadableEntries = 0;
    mutable QString mSetAsidePath;
    mutable bool mQueueNoticeDue = false;
    mutable bool mSetAsideFailureLogged = false;
    mutable EntryIndex mQueued;
    mutable EntryIndex mTaken;
    mutable const Box *mIndexedBox = nullptr;
    mutable quint64 mIndexedChange = 0;
};
