#pragma once

#include <QByteArray>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// The bytes of one reply, handed from the thread that receives them to the thread that reads
// them, piece by piece as they arrive. The receiving side pushes and then finishes (or abandons);
// the reading side takes pieces in order and waits while none is there. A bounded feed holds only
// so much waiting: past its bound the receiving side hears that there is no room, and stops taking
// bytes from the network (which then stops reading the connection), until the reader has taken
// the waiting bytes down and wakes it.
class ByteFeed {
public:
    ByteFeed();
    ~ByteFeed();
    ByteFeed(const ByteFeed &) = delete;
    ByteFeed &operator=(const ByteFeed &) = delete;

    // ---- the receiving side
    // From now on the feed has no room once `bytes` wait, and `wake` is called (on the reading
    // thread) when the reader has taken them down to half of that.
    void bound(qint64 bytes, std::function<void()> wake);
    // Takes the piece, whatever the room.
    void push(QByteArray piece);
    // Whether more should be pushed now.
    bool hasRoom() const;
    // Every piece is in.
    void finish();
    // No more will come and what came is not the whole: the reader stops at once.
    void abandon();

    // ---- the reading side
    // The next piece; false once the feed is finished and empty, or abandoned.
    bool next(QByteArray &piece);
    bool abandoned() const;
    // Bytes pushed so far.
    qint64 received() const;
    // Pieces pushed and not yet taken.
    qsizetype waiting() const;

    // Abandons every feed still open: nothing is left waiting when the process ends.
    static void abandonAll();

private:
    mutable std::mutex mMutex;
    std::condition_variable mArrived;
    std::deque<QByteArray> mPieces;
    qint64 mReceived = 0;
    qint64 mWaitingBytes = 0;
    qint64 mBound = 0;
    bool mFull = false;
    std::function<void()> mWake;
    bool mFinished = false;
    bool mAbandoned = false;
};

// The receiving side's hold on a feed: a feed it neither finished nor abandoned by the time it
// goes (its request dropped on the way) is abandoned, so no reader waits for it for ever.
class ByteFeedWriter {
public:
    explicit ByteFeedWriter(std::shared_ptr<ByteFeed> feed) : mFeed(std::move(feed)) {}
    ByteFeedWriter(ByteFeedWriter &&) noexcept = default;
    ByteFeedWriter &operator=(ByteFeedWriter &&) noexcept = default;
    ~ByteFeedWriter();

    void push(QByteArray piece) { mFeed->push(std::move(piece)); }
    void finish();
    void abandon();

private:
    std::shared_ptr<ByteFeed> mFeed;
    bool mDone = false;
};
