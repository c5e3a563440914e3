/*
 * Passes byte pieces between threads through a queue guarded by the feed's own mutex, with the
 * reader asleep on a condition variable until a piece, a finish or an abandon comes. Pushes raise
 * a count of waiting bytes that can mark the feed full, and reads lower it until the wake call is
 * due. A process-wide set of live feeds lets one call abandon them all.
 */
#include "services/common/byte_feed.h"

#include <set>

namespace {
std::mutex openMutex;
std::set<ByteFeed *> &openFeeds() {
    static std::set<ByteFeed *> feeds;
    return feeds;
}
} // namespace

ByteFeed::ByteFeed() {
    const std::lock_guard lock(openMutex);
    openFeeds().insert(this);
}

ByteFeed::~ByteFeed() {
    const std::lock_guard lock(openMutex);
    openFeeds().erase(this);
}

void ByteFeed::push(QByteArray piece) {
    if (piece.isEmpty())
        return;
    {
        const std::lock_guard lock(mMutex);
        if (mFinished || mAbandoned)
            return;
        mReceived += piece.size();
        mWaitingBytes += piece.size();
        // With a bound of 100 the feed turns full at 100 waiting bytes and stays so until a read
        // leaves 50 or fewer, so hasRoom does not flip with every piece.
        if (mBound > 0 && mWaitingBytes >= mBound)
            mFull = true;
        mPieces.push_back(std::move(piece));
    }
    mArrived.notify_one();
}

void ByteFeed::bound(qint64 bytes, std::function<void()> wake) {
    const std::lock_guard lock(mMutex);
    mBound = bytes;
    mWake = std::move(wake);
    mFull = mBound > 0 && mWaitingBytes >= mBound;
}

bool ByteFeed::hasRoom() const {
    const std::lock_guard lock(mMutex);
    // An abandoned feed drops what it is given: the rest of the reply is read and let go.
    return mAbandoned || !mFull;
}

void ByteFeed::finish() {
    {
        const std::lock_guard lock(mMutex);
        mFinished = true;
    }
    mArrived.notify_one();
}

void ByteFeed::abandon() {
    {
        const std::lock_guard lock(mMutex);
        mAbandoned = true;
        mPieces.clear();
        mWaitingBytes = 0;
    }
    mArrived.notify_one();
}

bool ByteFeed::next(QByteArray &piece) {
    std::function<void()> wake;
    {
        std::unique_lock lock(mMutex);
        mArrived.wait(lock, [this] { return mAbandoned || mFinished || !mPieces.empty(); });
        // Pieces queued before a finish are still handed out; an abandon ends the reading at once.
        if (mAbandoned || mPieces.empty())
            return false;
        piece = std::move(mPieces.front());
        mPieces.pop_front();
        mWaitingBytes -= piece.size();
        if (mFull && mWaitingBytes <= mBound / 2) {
            mFull = false;
            wake = mWake;
        }
    }
    // Outside the lock: the receiving side may look at the feed as it wakes.
    if (wake)
        wake();
    return true;
}

bool ByteFeed::abandoned() const {
    const std::lock_guard lock(mMutex);
    return mAbandoned;
}

qint64 ByteFeed::received() const {
    const std::lock_guard lock(mMutex);
    return mReceived;
}

qsizetype ByteFeed::waiting() const {
    const std::lock_guard lock(mMutex);
    return qsizetype(mPieces.size());
}

void ByteFeed::abandonAll() {
    // Held through the loop, so a feed's destructor waits and no pointer goes stale. The order is
    // openMutex, then mMutex.
    const std::lock_guard lock(openMutex);
    for (ByteFeed *feed : openFeeds())
        feed->abandon();
}

ByteFeedWriter::~ByteFeedWriter() {
    // A moved-from writer has a null feed and must leave it alone.
    if (mFeed && !mDone)
        mFeed->abandon();
}

void ByteFeedWriter::finish() {
    mDone = true;
    mFeed->finish();
}

void ByteFeedWriter::abandon() {
    mDone = true;
    mFeed->abandon();
}
