#include "services/visits/upload_reply_reader.h"

#include <QByteArrayView>
#include <QList>

#include <algorithm>
#include <limits>

namespace {

constexpr QByteArrayView kHeadEnd("\r\n\r\n");
constexpr QByteArrayView kLineEnd("\r\n");

// Moves bytes of the arrival into `line` until `terminator` ends it or `bound` bytes are held.
// Gives the terminator's place in `line` (the line then ends there, and the bytes after it stay
// in the arrival), or -1 while it has not come. `searched` keeps how far the line was searched, so
// each byte is looked at once.
qsizetype readUntil(QByteArray &line, qsizetype &searched, const char *&at, const char *end,
                    QByteArrayView terminator, qsizetype bound) {
    const qsizetype before = line.size();
    const qsizetype room = bound + terminator.size() - before;
    const qsizetype taken = std::min<qsizetype>(end - at, std::max<qsizetype>(room, 0));
    line.append(at, taken);
    const qsizetype from = std::max<qsizetype>(0, searched - (terminator.size() - 1));
    const qsizetype found = QByteArrayView(line).indexOf(terminator, from);
    if (found < 0) {
        searched = line.size();
        at += taken;
        return -1;
    }
    // Only what the line needed is taken from the arrival.
    at += found + terminator.size() - before;
    line.truncate(found);
    searched = 0;
    return found;
}

bool isHexDigit(char c, int &value) {
    if (c >= '0' && c <= '9')
        value = c - '0';
    else if (c >= 'a' && c <= 'f')
        value = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        value = c - 'A' + 10;
    else
        return false;
    return true;
}

} // namespace

UploadReplyReader::UploadReplyReader(qint64 maxBodyBytes) : mCap(std::max<qint64>(0, maxBodyBytes)) {}

void UploadReplyReader::settle(State state) {
    mState = state;
    mPhase = Phase::Done;
    mLine = QByteArray();
    // Only a whole reply has a body.
    if (state != State::Complete)
        mBody = QByteArray();
}

UploadReplyReader::State UploadReplyReader::take(const QByteArray &bytes) {
    const char *at = bytes.constData();
    const char *const end = at + bytes.size();
    while (at < end && mState == State::Reading) {
        switch (mPhase) {
        case Phase::Head:
            readBounded(at, end, kHeadEnd, &UploadReplyReader::takeHead);
            break;
        case Phase::Length: {
            const qint64 n = std::min<qint64>(mLeft, end - at);
            appendBody(at, n);
            at += n;
            mLeft -= n;
            if (mState == State::Reading && mLeft == 0)
                settle(State::Complete);
            break;
        }
        case Phase::ChunkSize:
            readBounded(at, end, kLineEnd, &UploadReplyReader::takeChunkSize);
            break;
        case Phase::ChunkData: {
            const qint64 n = std::min<qint64>(mLeft, end - at);
            appendBody(at, n);
            at += n;
            mLeft -= n;
            if (mLeft == 0) {
                mPhase = Phase::ChunkEnd;
                mLine.clear();
            }
            break;
        }
        case Phase::ChunkEnd:
            // The line end after a chunk's data, possibly split between arrivals.
            while (at < end && mLine.size() < 2)
                mLine.append(*at++);
            if (mLine.size() == 2) {
                if (mLine != kLineEnd) {
                    settle(State::Broken);
                    break;
                }
                mLine.clear();
                mSearched = 0;
                mPhase = Phase::ChunkSize;
            }
            break;
        case Phase::Trailers:
            readBounded(at, end, kHeadEnd, &UploadReplyReader::takeTrailers);
            break;
        case Phase::UntilClose:
            appendBody(at, end - at);
            at = end;
            break;
        case Phase::Done:
            at = end;
            break;
        }
    }
    return mState;
}

UploadReplyReader::State UploadReplyReader::close() {
    if (mState == State::Reading)
        settle(mPhase == Phase::UntilClose ? State::Complete : State::Broken);
    return mState;
}

void UploadReplyReader::readBounded(const char *&at, const char *end, QByteArrayView terminator,
                                    bool (UploadReplyReader::*take)()) {
    if (readUntil(mLine, mSearched, at, end, terminator, maxHeadBytes) >= 0) {
        if (!(this->*take)() && mState == State::Reading)
            settle(State::Broken);
        return;
    }
    if (mLine.size() > maxHeadBytes)
        settle(State::Broken);
}

// Reads the head in mLine; false when it is no reply head.
bool UploadReplyReader::takeHead() {
    const QList<QByteArray> lines = mLine.split('\n');
    mLine.clear();
    const QByteArray statusLine = lines.first().trimmed();
    // "HTTP/1.1 200 OK"
    const QList<QByteArray> parts = statusLine.split(' ');
    bool ok = false;
    const int status = parts.size() >= 2 && parts[0].startsWith("HTTP/1.") ? parts[1].toInt(&ok) : 0;
    if (!ok || status < 100 || status > 999)
        return false;
    mStatus = status;
    mReason = QString::fromUtf8(statusLine.mid(parts[0].size() + parts[1].size() + 2));
    if (status < 200) {
        // An interim reply ("100 Continue"): the real one follows, unless they never end.
        ++mInterim;
        return mInterim <= maxInterimReplies;
    }
    qint64 length = -1;
    bool chunked = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-length") {
            const qint64 given = value.toLongLong(&ok);
            if (!ok || given < 0 || (length >= 0 && given != length))
                return false;
            length = given;
        } else if (name == "transfer-encoding" && value.toLower().contains("chunked")) {
            chunked = true;
        }
    }
    if (!chunked && length > mCap) {
        settle(State::TooLarge);
        return true;
    }
    if (status == 204 || status == 304 || (!chunked && length == 0)) {
        settle(State::Complete);
        return true;
    }
    if (chunked) {
        mPhase = Phase::ChunkSize;
    } else if (length > 0) {
        mLeft = length;
        mPhase = Phase::Length;
    } else {
        // Neither: the body ends with the connection.
        mPhase = Phase::UntilClose;
    }
    return true;
}

// Reads the chunk's size line in mLine; false when it is no size.
bool UploadReplyReader::takeChunkSize() {
    QByteArray text = mLine;
    mLine.clear();
    if (const qsizetype extension = text.indexOf(';'); extension >= 0)
        text.truncate(extension);
    text = text.trimmed();
    if (text.isEmpty())
        return false;
    // Checked digit by digit against the room left under the cap: a size past it is refused
    // before it is added to anything, and no value can overflow.
    const qint64 room = mCap - mBody.size();
    qint64 size = 0;
    for (const char c : text) {
        int digit = 0;
        if (!isHexDigit(c, digit))
            return false;
        if (size > (std::numeric_limits<qint64>::max() - digit) / 16) {
            settle(State::TooLarge);
            return true;
        }
        size = size * 16 + digit;
        if (size > room) {
            settle(State::TooLarge);
            return true;
        }
    }
    if (size == 0) {
        // The trailers end with an empty line; read as a head that already has its first line end.
        mLine = kLineEnd.toByteArray();
        mSearched = mLine.size();
        mPhase = Phase::Trailers;
        return true;
    }
    mLeft = size;
    mPhase = Phase::ChunkData;
    return true;
}

// The trailers are read only to their end.
bool UploadReplyReader::takeTrailers() {
    settle(State::Complete);
    return true;
}

void UploadReplyReader::appendBody(const char *from, qint64 count) {
    if (count <= 0)
        return;
    if (count > mCap - mBody.size()) {
        settle(State::TooLarge);
        return;
    }
    mBody.append(from, qsizetype(count));
}
