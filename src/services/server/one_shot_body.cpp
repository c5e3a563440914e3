/*
 * Assembles a multipart/form-data body and feeds it to the network stack in one forward pass,
 * without loading streamed files into memory. MultipartBody writes delimiters, part headers and
 * contents into a OneShotBody, which keeps them as a row of segments, each either bytes or an open
 * file. Parts are added first, then finish() closes the form and hands the body over, and post()
 * sends it and ties its life to the reply. The total length is summed while segments are added,
 * and readData() counts against it, so nothing may be appended once sending has begun.
 */
#include "services/server/one_shot_body.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {
// Straight from the descriptor: the file device asks the file system for the file's state at
// every read, and a body is read in many pieces.
qint64 readFile(QFile &file, char *data, qint64 size) {
#ifdef Q_OS_UNIX
    // Without a valid descriptor the read falls through to the file device below.
    if (const int fd = file.handle(); fd >= 0) {
        for (;;) {
            const ssize_t got = ::read(fd, data, std::size_t(size));
            // A read interrupted by a signal before it got any data is tried again; other errors
            // are returned as -1.
            if (got >= 0 || errno != EINTR)
                return got;
        }
    }
#endif
    return file.read(data, size);
}
} // namespace

OneShotBody::OneShotBody() = default;
OneShotBody::~OneShotBody() = default;

void OneShotBody::appendBytes(const QByteArray &bytes) {
    // Leaves no segment of length 0 in the row, as the file overload below does too.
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
    // Opened when the part is added, so an unreadable file raises before the request exists.
    if (!file->open(QIODevice::ReadOnly))
        throw FileError("cannot read the file to upload: " + file->errorString().toStdString());
    appendFile(std::move(file));
}

void OneShotBody::appendFile(std::unique_ptr<QFile> file) {
    // An empty file must not become a segment: reading it would give 0 bytes, which readData()
    // takes for a shrunken file and ends the body early.
    if (file->size() == 0)
        return;
    Segment segment;
    // The length is fixed here and counted into the announced total. If the file grows later, the
    // extra bytes are not sent.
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

// Fills the buffer across segment borders. With segments of 10 and 5 bytes and maxSize 12, the
// first pass copies 10, the second min(2, 5) = 2, and mOffset stays at 2 for the next call. The
// end is told by -1.
qint64 OneShotBody::readData(char *data, qint64 maxSize) {
    if (mRead >= mTotal)
        return -1;
    qint64 done = 0;
    while (done < maxSize && mCurrent < mSegments.size()) {
        Segment &segment = mSegments[mCurrent];
        const qint64 want = std::min(maxSize - done, segment.length - mOffset);
        qint64 got = 0;
        if (segment.file) {
            got = readFile(*segment.file, data + done, want);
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
        // A used segment gives up its file or bytes at once, which frees descriptors and memory
        // early and is why the body cannot be read a second time.
        if (mOffset >= segment.length) {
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
    // The body must be open before it is sent. Unbuffered keeps QIODevice from holding a
    // read-ahead copy of its own.
    body->open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    // Qt needs the length stated when a sequential body is sent without buffering.
    request.setHeader(QNetworkRequest::ContentLengthHeader, body->size());
    // Without this the stack copies the body into a buffer it can rewind, and resends again.
    request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    // One protocol path for every POST: the one the tests exercise.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    QNetworkReply *reply = manager.sendCustomRequest(request, "POST", body.get());
    // The stack reads from the body until the exchange ends, so the reply becomes its owner and
    // deletes it along with itself.
    body.release()->setParent(reply);
    return reply;
}

namespace {
// A name or file name inside a quoted header parameter: quotes and line breaks are escaped the
// way browsers do it, so a file name cannot break the part's headers.
QByteArray quoted(const QString &value) {
    // The enclosing quotes are added after the replacements, so they stay unescaped: a"b.pdf
    // becomes "a%22b.pdf".
    QByteArray out = value.toUtf8();
    out.replace('"', "%22");
    out.replace('\r', "%0D");
    out.replace('\n', "%0A");
    return '"' + out + '"';
}
} // namespace

MultipartBody::MultipartBody() : mBody(std::make_unique<OneShotBody>()) {
    // The boundary must not occur inside any part. The contents are not searched for it; 128
    // random bits make a match practically impossible.
    const quint64 a = QRandomGenerator::global()->generate64();
    const quint64 b = QRandomGenerator::global()->generate64();
    mBoundary = "klvr-boundary-" + QByteArray::number(a, 16) + QByteArray::number(b, 16);
}
MultipartBody::MultipartBody(MultipartBody &&) noexcept = default;
MultipartBody &MultipartBody::operator=(MultipartBody &&) noexcept = default;
MultipartBody::~MultipartBody() = default;

void MultipartBody::addField(const QString &name, const QString &value) {
    // No line break follows the value: the one that ends a part belongs to the next delimiter and
    // is written by opening() or finish().
    mBody->appendBytes(opening() + "Content-Disposition: form-data; name=" + quoted(name) + "\r\n\r\n" +
                       value.toUtf8());
}

void MultipartBody::addFileBytes(const QString &name, const QString &path, const QByteArray &bytes) {
    mBody->appendBytes(fileHead(name, path));
    mBody->appendBytes(bytes);
}

void MultipartBody::addFileStream(const QString &name, const QString &path) {
    // The part's head is already in the body if opening the file then raises, so a form that
    // raised here must be dropped and not finished.
    mBody->appendBytes(fileHead(name, path));
    mBody->appendFile(path);
}

void MultipartBody::addFileStream(const QString &name, std::unique_ptr<QFile> file,
                                  const QByteArray &fileNameParameter, const QByteArray &contentType) {
    // The file name parameter and content type go in as they are, without quoted(), so the caller
    // must pass them already fit for a header.
    mBody->appendBytes(opening() + "Content-Disposition: form-data; name=" + quoted(name) + "; filename=\"" +
                       fileNameParameter + "\"\r\nContent-Type: " + contentType + "\r\n\r\n");
    mBody->appendFile(std::move(file));
}

QByteArray MultipartBody::contentType() const {
    return "multipart/form-data; boundary=" + mBoundary;
}

std::unique_ptr<OneShotBody> MultipartBody::finish() {
    // The closing delimiter ends in two extra dashes. A form without parts consists of this line
    // alone, with no leading line break.
    mBody->appendBytes((mStarted ? QByteArray("\r\n") : QByteArray()) + "--" + mBoundary + "--\r\n");
    std::unique_ptr<OneShotBody> out = std::move(mBody);
    // A fresh body leaves the object usable for another form, which will carry the same boundary.
    mBody = std::make_unique<OneShotBody>();
    mStarted = false;
    return out;
}

QString MultipartBody::fileNameOf(const QString &path) {
    // lastIndexOf gives -1 when there is no separator, so "logo.png" is cut at 0 and kept whole;
    // "dir/logo.png" is cut at 4. A path ending in a separator gives an empty name.
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

QByteArray MultipartBody::opening() {
    // The first delimiter starts the body directly; later ones begin with the line break that ends
    // the part before. This sets mStarted, so it must be called exactly once per part.
    const QByteArray out = (mStarted ? QByteArray("\r\n") : QByteArray()) + "--" + mBoundary + "\r\n";
    mStarted = true;
    return out;
}

QByteArray MultipartBody::fileHead(const QString &name, const QString &path) {
    return opening() + "Content-Disposition: form-data; name=" + quoted(name) +
           "; filename=" + quoted(fileNameOf(path)) + "\r\nContent-Type: application/octet-stream\r\n\r\n";
}
