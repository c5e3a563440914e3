#pragma once

#include "services/common/file_lock.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <variant>
#include <vector>

// The failure of a box operation; what() is the text shown to developers.
class BoxError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The box is held open by another store or another process: its lock is taken.
class BoxLockedError : public BoxError {
public:
    using BoxError::BoxError;
};

// The box file holds a frame with a sound checksum whose content this program cannot read; the
// file is left as it is. what() names the box and its file.
class BoxDamagedError : public BoxError {
public:
    using BoxError::BoxError;
};

// The kinds of value this program keeps in a box (type byte 3 and type byte 4 of a frame).
using BoxValue = std::variant<bool, QString>;

// One open box: an in-memory map of its keys, backed by an append-only file of frames.
//
// Every change lands in the map at once and is then appended to the file as one frame before
// the call returns; the file is only rewritten when the compaction rule shrinks it. Writes to a
// box therefore run one at a time, in the order of the calls. A write that fails leaves map and
// file as they were and raises BoxError.
class Box {
public:
    ~Box();
    Box(const Box &) = delete;
    Box &operator=(const Box &) = delete;

    const QString &name() const { return mName; } // lower-cased
    const QString &filePath() const { return mFilePath; }
    QString lockFilePath() const;
    QString compactionFilePath() const;
    bool isOpen() const { return mFd >= 0; }

    std::optional<BoxValue> get(const QString &key) const;
    bool containsKey(const QString &key) const;
    int length() const { return int(mEntries.size()); } // live keys, of any key type
    int supersededCount() const { return mSuperseded; }
    qint64 fileSize() const { return mAppendPos; }
    // Bytes the opening could not take as sound frames, wherever they lay: whatever they held (a
    // newer value, a deletion) is lost, but every sound frame after them is read.
    qint64 recoveredBytes() const { return mRecovered; }
    // Where those bytes were copied before the file was rewritten without them: a file beside the
    // box, its owner's only, named with the time of the opening. Empty when nothing was damaged,
    // or when the copy could not be made (the file is then left as it was).
    QString damageCopyPath() const { return mDamageCopy; }
    // The text keys starting with `prefix` whose frames the damaged bytes seem to hold, and that no
    // sound frame after the damage writes or deletes: the keys whose last change was lost.
    QStringList damagedTextKeys(const QString &prefix) const;

    // The text keys of the live entries, in no particular order.
    QStringList textKeys() const;
    // Goes up by one with every write that changed keys (a value set, a key deleted, a clearing,
    // one writeAllNow): what a caller built from the keys still holds while the count it saw
    // holds.
    quint64 changeCount() const { return mChanges; }

    // The synchronous operations; each raises BoxError on failure.
    void putNow(const QString &key, const BoxValue &value);
    void removeNow(const QString &key); // writes nothing when the key is absent
    void clearNow();
    // Several changes as one write: their frames go to the file in one piece (synced once when
    // the box is durable), in the order given; a missing value deletes its key. When the write
    // fails none of them stays. A crash can cut the piece short: the changes before the cut are
    // kept, in order, the rest are not.
    using Change = std::pair<QString, std::optional<BoxValue>>;
    void writeAllNow(const std::vector<Change> &changes);
    // Rewrites the file with only the live frames. Runs by itself after a write when the
    // compaction rule says so; public so that it can be forced.
    void compact();
    // Closes the files and deletes the lock file; a closed box holds no keys and its writes
    // raise BoxError.
    void close();

    // The same operations for coroutines. They complete before they return, so a reader that
    // follows the call sees the new value; a failure is rethrown at co_await.
    [[nodiscard]] QCoro::Task<> put(QString key, BoxValue value);
    [[nodiscard]] QCoro::Task<> remove(QString key);
    [[nodiscard]] QCoro::Task<> clear();

    // The box file as it is on disk.
    QByteArray readRawFile() const;

    // Runs just before each frame goes to the file (tests observe the order of map and file).
    void setBeforeAppendHook(std::function<void()> hook) { mBeforeAppend = std::move(hook); }

    // A durable box has each write on the disk itself (fdatasync) before the call returns, so
    // that what it promises survives a power cut; a failed sync fails the write. Others leave
    // the writing back to the system.
    void setDurable(bool durable) { mDurable = durable; }
    bool isDurable() const { return mDurable; }
    // The same for one write to a box that is not durable.
    void putNow(const QString &key, const BoxValue &value, bool synced);
    void removeNow(const QString &key, bool synced);
    // A box that scrubs removed values overwrites, once a removal is on the disk, every frame
    // of the removed key still in the file with a frame of the same length holding only blanks:
    // what the value held leaves the file at the cost of its own frames, not of a rewrite of the
    // whole file. Turning it on scrubs the removed values an earlier session left behind.
    void setScrubsRemovedValues(bool scrubs);
    bool scrubsRemovedValues() const { return mScrubs; }
    // How many times this box made the disk take its file, and how many bytes it wrote to its
    // files (frames and compactions); for tests and benchmarks.
    int syncCount() const { return mSyncs; }
    qint64 bytesWritten() const { return mBytesWritten; }

    // The bytes of one frame; a missing value makes a deletion frame.
    static QByteArray encodeFrame(const QString &key, const std::optional<BoxValue> &value);
    // The CRC-32 of the frames (zlib's), computed as an opening checks them.
    static quint32 checksum(const char *data, qint64 size);

private:
    friend class BoxStore;
    struct Entry {
        // Decoded when first read: a value superseded before anyone read it never is. Held
        // apart from the entry, which an opening writes one of for every key: most values are
        // never read, and an entry that held one in place would be twice as large.
        mutable std::unique_ptr<BoxValue> value;
        qint64 offset = -1; // of its frame in the file; -1 while the frame is being written
        // Where its frame lies in the bytes read at opening, while it is still undecoded.
        qint64 loadedAt = -1;
        quint32 frameLength = 0;
        // The key's frames still in the file that this one replaced, newest first: an index into
        // the box's chains of older frames, or kNoFrame.
        quint32 older = kNoFrame;

        static Entry written(const BoxValue &value, quint32 frameLength) {
            return Entry{std::make_unique<BoxValue>(value), -1, -1, frameLength, kNoFrame};
        }
    };
    static constexpr quint32 kNoFrame = 0xFFFFFFFFu;
    // The live keys in their encoded form (type byte and key bytes, which covers both key types),
    // in one open-addressed table over one array of entries: an opening inserts tens of thousands
    // of keys, and a node and a hash chain per key cost more than reading and checking the file.
    class EntryTable {
    public:
        // The first bytes of a key, zero-padded: held in the node, they tell most keys apart
        // without a look at the key's own bytes, which lie elsewhere in memory (in the bytes an
        // opening read, for most keys).
        struct Head {
            quint64 word[2] = {0, 0};
            explicit Head(const QByteArray &key);
            bool operator==(const Head &other) const {
                return word[0] == other.word[0] && word[1] == other.word[1];
            }
        };
        struct Node {
            QByteArray key;
            Head head;
            Entry entry;
            bool holds(const QByteArray &other, const Head &otherHead) const;
        };
        std::size_t size() const { return mNodes.size(); }
        void reserve(std::size_t count);
        void clear();
        Entry *find(const QByteArray &key);
        const Entry *find(const QByteArray &key) const;
        // Gives whether the key was new.
        bool insertOrAssign(const QByteArray &key, Entry entry);
        // The entry of the key, a blank one added when the key was new (`added` then says so).
        Entry &findOrAdd(const QByteArray &key, quint32 hash, bool *added);
        bool erase(const QByteArray &key);
        // The same with the key's hash already taken, for a caller that asked for its slot to be
        // fetched ahead of the change.
        static quint32 hashOf(const QByteArray &key);
        void prefetch(quint32 hash) const;
        // Once the slot has come: the entry of the key, when it is in its first slot.
        void prefetchEntry(quint32 hash) const;
        // A replaced or erased entry is moved to `previous` when one is given.
        bool insertOrAssign(const QByteArray &key, quint32 hash, Entry entry, Entry *previous = nullptr);
        bool erase(const QByteArray &key, quint32 hash, Entry *previous = nullptr);
        std::vector<Node> &nodes() { return mNodes; }
        const std::vector<Node> &nodes() const { return mNodes; }

    private:
        static constexpr quint32 kEmpty = 0xFFFFFFFFu;
        static constexpr quint32 kGone = 0xFFFFFFFEu;
        struct Slot {
            quint32 hash = 0;
            quint32 node = kEmpty;
        };
        // The slot holding the key, or -1.
        qsizetype slotOf(const QByteArray &key, quint32 hash) const;
        qsizetype slotOf(const QByteArray &key, const Head &head, quint32 hash) const;
        void rebuild(std::size_t capacity);
        std::vector<Node> mNodes;
        std::vector<Slot> mSlots; // a power of two in size, at most three quarters used
        std::size_t mGone = 0;    // slots of erased keys, which lookups pass over
    };

    // Where a frame lies in the file.
    struct Span {
        qint64 offset = 0;
        quint32 length = 0;
    };
    Box(QString folder, QString name);
    void openFiles();
    void load();
    // The offset of the first sound frame after a bad one at `offset` (`length` when its length
    // field still looks right), or `size` when none follows.
    static qint64 nextSoundFrame(const char *bytes, qint64 offset, qint64 length, qint64 size);
    // Copies the damaged bytes into a file beside the box; false when it could not.
    bool setDamageAside();
    void append(const QByteArray &frame, bool synced);
    const BoxValue &valueOf(const Entry &entry) const;
    void sync(int fd, const char *what);
    void compactIfDue();
    // A frame whose checksum fails, but whose length and key are sound, left by a scrub that a
    // crash cut short: a later sound frame deletes its key, so its value no longer counts.
    static bool isCutScrub(const char *bytes, qint64 offset, qint64 length, qint64 size);
    // The chain of frames a replacement of `previous` leaves in the file: its own (once written)
    // before those it had replaced; for a scrub of the key.
    quint32 olderAfter(const Entry &previous);
    quint32 chainFrame(Span frame, quint32 next);
    // Every frame of the key in the file the entry stands for: its own (once written) and those
    // it replaced.
    std::vector<Span> framesOf(const Entry &entry) const;
    void appendChain(quint32 chain, std::vector<Span> &out) const;
    // Overwrites the frames; a failure leaves them to the next compaction.
    void scrub(const std::vector<Span> &frames);
    void ensureOpen() const;
    void closeFd();

    QString mFolder;
    QString mName;
    QString mFilePath;
    FileLock mLock;
    int mFd = -1;
    qint64 mAppendPos = 0;
    EntryTable mEntries;
    // The file as it was read at opening; the undecoded values are read from it.
    QByteArray mLoaded;
    int mSuperseded = 0;
    quint64 mChanges = 0;
    bool mDurable = false;
    int mSyncs = 0;
    qint64 mBytesWritten = 0;
    qint64 mRecovered = 0;
    // The bytes the opening passed over, each with its offset in the file as it was read.
    struct Damage {
        qint64 offset = 0;
        QByteArray bytes;
    };
    std::vector<Damage> mDamage;
    // The encoded keys of the sound frames after the first damage, with their offsets.
    std::vector<std::pair<qint64, QByteArray>> mKeysAfterDamage;
    QString mDamageCopy;
    bool mCompacting = false;
    bool mScrubs = false;
    // The frames still in the file that no live entry points at: the replaced frames of live
    // keys, chained from their entries through one list for the whole box (an opening meets
    // thousands of replaced frames, and an allocation for each costs more than reading them), and
    // those of keys deleted before this opening.
    struct OlderFrame {
        Span frame;
        quint32 next = kNoFrame;
    };
    std::vector<OlderFrame> mOlderFrames;
    std::vector<Span> mDeadFrames;
    std::function<void()> mBeforeAppend;
};

// Opens boxes by folder and name. A box already opened through this store is handed out
// again; a box held by another store or another process cannot be opened (its lock is taken).
class BoxStore {
public:
    BoxStore() = default;
    BoxStore(const BoxStore &) = delete;
    BoxStore &operator=(const BoxStore &) = delete;
    ~BoxStore() = default; // boxes close when their last handle goes

    // Raises BoxError when the box cannot be locked, read or parsed.
    std::shared_ptr<Box> openNow(const QString &folder, const QString &name);
    [[nodiscard]] QCoro::Task<std::shared_ptr<Box>> open(QString folder, QString name);

    // The open box of that folder and name, or null.
    std::shared_ptr<Box> find(const QString &folder, const QString &name) const;
    // Closes every box opened here (handles still held elsewhere become closed boxes).
    void closeAll();

    // The folder as boxes use it: without a trailing slash or backslash.
    static QString normalizedFolder(const QString &folder);

private:
    static QString registryKey(const QString &folder, const QString &name);
    QHash<QString, std::weak_ptr<Box>> mBoxes;
};
