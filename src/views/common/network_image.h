#pragma once

#include <QColor>
#include <QNetworkRequest>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>

class QNetworkAccessManager;
class QNetworkReply;

// A picture from the network, drawn in a rectangle, a rounded rectangle or a circle. Only an
// absolute http(s) address with a host is fetched; the reply must be 2xx, within a byte cap and a
// time-out (taken through the delay facility), and decode to a picture of bounded dimensions.
// Until then the placeholder shows; after a failure, the fallback (or the placeholder when there is
// none). Nothing follows a redirect.
class NetworkImage : public QWidget {
    Q_OBJECT
public:
    enum class Status { Empty, Loading, Loaded, Failed };
    Q_ENUM(Status)
    enum class Shape { Rectangle, Rounded, Circle };
    enum class Fit {
        Cover,   // fills the area, cut to its centre
        Contain, // whole picture inside the area
    };

    static constexpr qint64 defaultMaxBytes = 10LL * 1024 * 1024;
    static constexpr std::chrono::milliseconds defaultTimeout{30000};
    // A decoded picture larger than this many pixels is refused (a small file can claim a huge size).
    static constexpr qint64 maxPixels = 40LL * 1000 * 1000;

    // The picture is fetched through `client`, the application's HTTP manager, so that it goes
    // through the same proxy and connection rules as the rest of the client.
    explicit NetworkImage(QNetworkAccessManager &client, QWidget *parent = nullptr);
    ~NetworkImage() override;

    // An address that may be fetched: absolute http(s) with a host.
    static bool isImageAddress(const QString &address);

    // Shows the picture at this address. The same address again fetches nothing while it loads or
    // shows; after a failure it is tried again. An address that may not be fetched fails at once
    // (an empty one shows the placeholder).
    void setAddress(const QString &address);
    void clear() { setAddress(QString()); }
    // Fetches the address again even while it shows: the picture kept at an address can change.
    void reload();
    QString address() const { return mAddress; }
    Status status() const { return mStatus; }
    // The picture loaded, else null.
    QPixmap picture() const { return mPicture; }
    // What is drawn now: the picture, the placeholder or the fallback.
    QPixmap shownPixmap() const;

    void setPlaceholder(const QPixmap &pixmap);
    void setFallback(const QPixmap &pixmap);
    void setShape(Shape shape, qreal cornerRadius = 0);
    void setFit(Fit fit);
    // Painted under the picture inside the shape; none when invalid.
    void setBackground(const QColor &color);
    void setMaxBytes(qint64 bytes) { mMaxBytes = bytes; }
    void setTimeout(std::chrono::milliseconds timeout) { mTimeout = timeout; }
    void setPreferredSize(const QSize &size);
    QSize sizeHint() const override;

    QNetworkAccessManager &client() const { return *mClient; }

Q_SIGNALS:
    // The status changed, or a new picture arrived.
    void statusChanged(NetworkImage::Status status);

protected:
    void paintEvent(QPaintEvent *event) override;
    // The area the picture is drawn in; the whole widget unless a subclass keeps a border.
    virtual QRectF imageArea() const;

private:
    void fetch();
    void finish(QNetworkReply *reply);
    void setStatus(Status status);
    void dropReply();

    QString mAddress;
    Status mStatus = Status::Empty;
    QPixmap mPicture;
    QPixmap mPlaceholder;
    QPixmap mFallback;
    Shape mShape = Shape::Rectangle;
    qreal mCornerRadius = 0;
    Fit mFit = Fit::Cover;
    QColor mBackground;
    qint64 mMaxBytes = defaultMaxBytes;
    std::chrono::milliseconds mTimeout = defaultTimeout;
    QSize mPreferredSize;
    QPointer<QNetworkReply> mReply;
    QNetworkAccessManager *mClient;
};
