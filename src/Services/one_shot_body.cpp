/*
 * Feeds an HTTP upload from a chain of byte blocks and files, read straight through once without
 * loading whole files into memory. The append methods fix each segment's length and add it to the
 * total, readData walks the segments in order, and post opens the device, announces the length and
 * ties the body's life to the reply. All appending must come before post, because the length is
 * announced there.
 */
#include "Services/one_shot_body.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <cstring>

OneShotBody::OneShotBody() = default;
OneShotBody::~OneShotBody() = default;

void OneShotBody::appendBytes(const QByteArray &bytes) {
    if (bytes.isEmpty())
        return;
    Segment segment;
    segment.bytes = bytes;
    segment.length = bytes.size();
    mTotal += segment.length;
    mSegments.push_back(std::move(segment));
}

void OneShotBody::appendFile(const QString &path) {
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly))
        throw FileError("cannot read the file to upload: " + file->errorString().toStdString());
    // An empty file kept as a segment would give readData nothing to read and end the body early.
    if (file->size() == 0)
        return;
    Segment segment;
    segment.length = file->size();
    segment.file = std::move(file);
    mTotal += segment.length;
    mSegments.push_back(std::move(segment));
}

qint64 OneShotBody::bytesAvailable() const {
    return (mTotal - mRead) + QIODevice::bytesAvailable();
}

bool OneShotBody::atEnd() const {
    return mRead >= mTotal && QIODevice::bytesAvailable() == 0;
}

qint64 OneShotBody::readData(char *data, qint64 maxSize) {
    if (mRead >= mTotal)
        return -1;
    qint64 done = 0;
    // One call can cross segments: with 10 bytes followed by a 100-byte file, a 50-byte request
    // copies 10, moves on, then reads 40 and leaves mOffset at 40.
    while (done < maxSize && mCurrent < mSegments.size()) {
        Segment &segment = mSegments[mCurrent];
        const qint64 want = std::min(maxSize - done, segment.length - mOffset);
        qint64 got = 0;
        if (segment.file) {
            got = segment.file->read(data + done, want);
            // A file that shrank since its length was taken cannot fill the announced length.
            if (got <= 0)
                return done > 0 ? done : -1;
        } else {
            std::memcpy(data + done, segment.bytes.constData() + mOffset, std::size_t(want));
            got = want;
        }
        done += got;
        mOffset += got;
        mRead += got;
        if (mOffset >= segment.length) {
            // A used segment gives up its file handle or memory at once, so there is nothing left
            // to rewind to.
            segment.file.reset();
            segment.bytes.clear();
            ++mCurrent;
            mOffset = 0;
        }
    }
    return done;
}

qint64 OneShotBody::writeData(const char *, qint64) {
    return -1;
}

QNetworkReply *OneShotBody::post(QNetworkAccessManager &manager, QNetworkRequest request,
                                 std::unique_ptr<OneShotBody> body) {
    body->open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    request.setHeader(QNetworkRequest::ContentLengthHeader, body->size());
    // Without this the stack copies the body into a buffer it can rewind, and resends again.
    request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    // One protocol path for every POST: the one the tests exercise.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    QNetworkReply *reply = manager.sendCustomRequest(request, "POST", body.get());
    // The reply reads from the body until the transfer ends, so it takes over ownership here.
    body.release()->setParent(reply);
    return reply;
}
