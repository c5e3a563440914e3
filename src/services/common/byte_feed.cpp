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
        mPieces.push_back(std::move(piece));
    }
    mArrived.notify_one();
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
    }
    mArrived.notify_one();
}

bool ByteFeed::next(QByteArray &piece) {
    std::unique_lock lock(mMutex);
    mArrived.wait(lock, [this] { return mAbandoned || mFinished || !mPieces.empty(); });
    if (mAbandoned || mPieces.empty())
        return false;
    piece = std::move(mPieces.front());
    mPieces.pop_front();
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
    const std::lock_guard lock(openMutex);
    for (ByteFeed *feed : openFeeds())
        feed->abandon();
}

ByteFeedWriter::~ByteFeedWriter() {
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

bool ByteFeedPieces::next(const char *&begin, const char *&end) {
    if (mNext == mTaken.size()) {
        QByteArray piece;
        if (!mFeed.next(piece))
            return false;
        mTaken.push_back(std::move(piece));
    }
    // The piece stays in `taken`, which outlives the parse: its bytes do not move.
    const QByteArray &piece = mTaken[mNext++];
    begin = piece.constData();
    end = begin + piece.size();
    return true;
}
