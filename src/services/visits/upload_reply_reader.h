#pragma once

// The reply to a recording's upload, read as its bytes arrive: each arrival is looked at once,
// from where the last one stopped, and nothing the server sends is kept beyond the bounds below.
// A head (the status line and the headers, each interim reply's, a chunk's size line, the
// trailers) is bounded, so are the interim replies ("100 Continue") before the real one, and the
// body is bounded by the cap it is given: a chunk announced larger than the cap is refused before
// its size is added to anything.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

class UploadReplyReader {
public:
    enum class State { Reading, Complete, Broken, TooLarge };

    // A head larger than this is no HTTP reply of ours.
    static constexpr qsizetype maxHeadBytes = 64 * 1024;
    // Interim replies taken before the real one; one more makes the reply broken.
    static constexpr int maxInterimReplies = 64;

    explicit UploadReplyReader(qint64 maxBodyBytes);

    // Takes the bytes that arrived; what follows a whole reply is ignored.
    State take(const QByteArray &bytes);
    // The connection ended: a body that runs to the close is then whole; anything else unfinished
    // is broken.
    State close();

    State state() const { return mState; }
    // 0 until a status line was read.
    int status() const { return mStatus; }
    QString reason() const { return mReason; }
    // Empty unless the reply came whole.
    QByteArray body() const { return mBody; }
    int interimReplies() const { return mInterim; }

private:
    enum class Phase { Head, Length, ChunkSize, ChunkData, ChunkEnd, Trailers, UntilClose, Done };

    // Reads a head or line up to `terminator`, bounded, and hands it to `take` (false: no such line).
    void readBounded(const char *&at, const char *end, QByteArrayView terminator,
                     bool (UploadReplyReader::*take)());
    bool takeHead();
    bool takeChunkSize();
    bool takeTrailers();
    void appendBody(const char *from, qint64 count);
    void settle(State state);

    qint64 mCap;
    State mState = State::Reading;
    Phase mPhase = Phase::Head;
    // The head or line being read, and how far it was searched for its end.
    QByteArray mLine;
    qsizetype mSearched = 0;
    int mInterim = 0;
    int mStatus = 0;
    QString mReason;
    QByteArray mBody;
    // Bytes still due: of the body by its length, or of the current chunk.
    qint64 mLeft = 0;
};
