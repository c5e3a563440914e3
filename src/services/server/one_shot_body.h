#pragma once

#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <QString>

#include <memory>
#include <stdexcept>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

// A request body that can be read once only, made of bytes and streamed files.
//
// The HTTP stack quietly sends a request again when its connection closes before the reply's
// first byte, also when the server had already read the request and acted on it. For a POST
// that would repeat the action (a second ticket, a second sign-up). A body that cannot rewind
// makes that quiet resend fail with QNetworkReply::ContentReSendError instead, so every POST
// reaches the server at most once per attempt the client itself decides to make.
class OneShotBody : public QIODevice {
public:
    class FileError : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    OneShotBody();
    ~OneShotBody() override;

    void appendBytes(const QByteArray &bytes);
    // Streams the file when the body is read; its length is taken now. Throws FileError when
    // it cannot be opened.
    void appendFile(const QString &path);
    // The same with a file already open for reading.
    void appendFile(std::unique_ptr<QFile> file);

    bool isSequential() const override { return true; }
    // The whole length, announced as Content-Length before anything is read.
    qint64 size() const override { return mTotal; }
    qint64 bytesAvailable() const override;
    bool atEnd() const override;
    bool reset() override { return false; }

    // Sends the body as a POST on the manager, with its length, unbuffered and over HTTP/1.1;
    // the reply owns the body from then on.
    static QNetworkReply *post(QNetworkAccessManager &manager, QNetworkRequest request,
                               std::unique_ptr<OneShotBody> body);

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 maxSize) override;

private:
    struct Segment {
        QByteArray bytes;
        std::unique_ptr<QFile> file;
        qint64 length = 0;
    };
    std::vector<Segment> mSegments;
    std::size_t mCurrent = 0;
    qint64 mOffset = 0; // read so far of the current segment
    qint64 mTotal = 0;
    qint64 mRead = 0;
};

// A multipart/form-data body (RFC 7578) built as a OneShotBody: text fields and files in the
// order they are added; a file part carries the last segment of its path as its file name and
// the type "application/octet-stream".
class MultipartBody {
public:
    MultipartBody();
    MultipartBody(MultipartBody &&) noexcept;
    MultipartBody &operator=(MultipartBody &&) noexcept;
    ~MultipartBody();

    void addField(const QString &name, const QString &value);
    // The file's bytes, already read.
    void addFileBytes(const QString &name, const QString &path, const QByteArray &bytes);
    // Streamed from the file when sent; throws OneShotBody::FileError when it cannot be opened.
    void addFileStream(const QString &name, const QString &path);
    // Streamed from a file already open, with the file name parameter as given (escaped for a
    // quoted header value by the caller) and the part's own content type.
    void addFileStream(const QString &name, std::unique_ptr<QFile> file, const QByteArray &fileNameParameter,
                       const QByteArray &contentType);

    // "multipart/form-data; boundary=..."
    QByteArray contentType() const;
    // Closes the form; the builder is empty afterwards.
    std::unique_ptr<OneShotBody> finish();

    // The part of a path after its last slash or backslash.
    static QString fileNameOf(const QString &path);

private:
    QByteArray opening();
    QByteArray fileHead(const QString &name, const QString &path);

    QByteArray mBoundary;
    std::unique_ptr<OneShotBody> mBody;
    bool mStarted = false;
};
