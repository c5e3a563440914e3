/*
 * Loads one picture over HTTP and paints it clipped to a shape. An address passes from setAddress
 * through the address check to fetch, and the ended reply goes to finish, which stores a picture
 * or marks a failure; painting then picks its pixmap from the status. mReply names the one reply
 * whose result still counts, so replacing or dropping it is what cancels an earlier request.
 */
#include "views/common/network_image.h"

#include "base/common/logging.h"
#include "base/common/picture_reader.h"
#include "services/server/transport.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>

NetworkImage::NetworkImage(QNetworkAccessManager &client, QWidget *parent)
    : QWidget(parent), mClient(&client) {}

NetworkImage::~NetworkImage() {
    // The reply is not a child of this widget, so without this the download would go on after the
    // widget is gone.
    dropReply();
}

bool NetworkImage::isImageAddress(const QString &address) {
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

void NetworkImage::setAddress(const QString &address) {
    // Failed is left out, so setting the same address again after a failure makes a new request.
    if (address == mAddress && (mStatus == Status::Loading || mStatus == Status::Loaded))
        return;
    // The old request is dropped before the address changes, so its result cannot land on the new
    // address.
    dropReply();
    mAddress = address;
    mPicture = QPixmap();
    if (address.isEmpty()) {
        setStatus(Status::Empty);
    } else if (!isImageAddress(address)) {
        setStatus(Status::Failed);
    } else {
        setStatus(Status::Loading);
        fetch();
    }
    update();
}

void NetworkImage::reload() {
    // The copy is needed because setAddress takes a reference and mAddress is emptied next.
    // Emptying it gets past the same-address check, which would otherwise return early.
    const QString address = mAddress;
    mAddress.clear();
    setAddress(address);
}

void NetworkImage::fetch() {
    QNetworkRequest request{QUrl(mAddress)};
    // A redirect could lead anywhere, including to an address this widget would refuse.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *reply = client().get(request);
    transport::guard(reply, transport::Limits{mTimeout, mMaxBytes});
    // Set before the handlers are connected, because the second one compares against it to
    // recognise the current reply.
    mReply = reply;
    // The reply goes whichever way it ends; the widget hears of it only while it still wants it.
    connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        if (reply == mReply)
            finish(reply);
    });
}

// Gives up the current request without reporting it. abort() emits finished at once, so the member
// is cleared and this widget disconnected first; otherwise finish would run for a request nobody
// wants. The reply's own deleteLater connection stays, so it is still freed.
void NetworkImage::dropReply() {
    QNetworkReply *reply = mReply;
    mReply = nullptr;
    if (!reply)
        return;
    disconnect(reply, nullptr, this, nullptr);
    if (!reply->isFinished())
        reply->abort();
}

void NetworkImage::finish(QNetworkReply *reply) {
    // Cleared before the status signal goes out: a slot may set another address there, and
    // clearing later would lose the new reply.
    mReply = nullptr;
    // With no HTTP status the attribute converts to 0, which fails the range test below. So does
    // an unfollowed redirect such as 302.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const transport::Breach breach = transport::breachOf(reply);
    QPixmap picture;
    if (breach == transport::Breach::None && reply->error() == QNetworkReply::NoError && status >= 200 &&
        status < 300) {
        const QImage image = picture_reader::read(transport::body(reply), maxPixels);
        // Data that does not decode leaves the picture null and so takes the same failure path as
        // a network error.
        if (!image.isNull())
            picture = QPixmap::fromImage(image);
    }
    if (picture.isNull()) {
        qCDebug(klvrDev).noquote() << "picture could not be loaded =>"
                                   << (breach != transport::Breach::None
                                           ? QString::fromStdString(transport::breachText(
                                                 breach, transport::Limits{mTimeout, mMaxBytes}))
                                           : reply->errorString());
        setStatus(Status::Failed);
    } else {
        // Stored before the status changes, so that a slot on statusChanged can already read the
        // new picture.
        mPicture = picture;
        setStatus(Status::Loaded);
    }
    update();
}

void NetworkImage::setStatus(Status status) {
    // Loaded is signalled even if it was the status before, since the picture may differ. Other
    // repeated statuses stay silent.
    const bool changed = status != mStatus || status == Status::Loaded;
    mStatus = status;
    if (changed)
        Q_EMIT statusChanged(status);
}

// The result may still be null when no placeholder is set; paintEvent then draws the background at
// most.
QPixmap NetworkImage::shownPixmap() const {
    switch (mStatus) {
    case Status::Loaded:
        return mPicture;
    case Status::Failed:
        return mFallback.isNull() ? mPlaceholder : mFallback;
    case Status::Empty:
    case Status::Loading:
        break;
    }
    return mPlaceholder;
}

void NetworkImage::setPlaceholder(const QPixmap &pixmap) {
    mPlaceholder = pixmap;
    update();
}

void NetworkImage::setFallback(const QPixmap &pixmap) {
    mFallback = pixmap;
    update();
}

void NetworkImage::setShape(Shape shape, qreal cornerRadius) {
    mShape = shape;
    mCornerRadius = cornerRadius;
    update();
}

void NetworkImage::setFit(Fit fit) {
    mFit = fit;
    update();
}

void NetworkImage::setBackground(const QColor &color) {
    mBackground = color;
    update();
}

void NetworkImage::setPreferredSize(const QSize &size) {
    mPreferredSize = size;
    // The size hint has changed, so the layout must be told; a repaint alone would not resize
    // anything.
    updateGeometry();
}

QSize NetworkImage::sizeHint() const {
    // A default QSize is invalid, so 40 by 40 holds until a size is set.
    return mPreferredSize.isValid() ? mPreferredSize : QSize(40, 40);
}

QRectF NetworkImage::imageArea() const {
    return QRectF(rect());
}

void NetworkImage::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF area = imageArea();
    QPainterPath clip;
    switch (mShape) {
    case Shape::Rectangle:
        clip.addRect(area);
        break;
    case Shape::Rounded:
        clip.addRoundedRect(area, mCornerRadius, mCornerRadius);
        break;
    case Shape::Circle: {
        // The largest centred circle: an area of 100 by 40 gives a side of 40, running from x 30
        // to 70.
        const qreal side = std::min(area.width(), area.height());
        clip.addEllipse(QRectF(area.center().x() - side / 2, area.center().y() - side / 2, side, side));
        break;
    }
    }
    // Drawn before the null check, so the shape is filled even while there is no picture.
    if (mBackground.isValid()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(mBackground);
        painter.drawPath(clip);
    }
    const QPixmap image = shownPixmap();
    if (image.isNull())
        return;
    painter.setClipPath(clip);
    const QRectF bounds = clip.boundingRect();
    // For a 200 by 100 picture in a 50 by 50 shape, Cover gives 100 by 50, placed at x -25 so that
    // the clip cuts 25 from each side. Contain gives 50 by 25, placed at y 12.5 with the
    // background visible above and below.
    const QSizeF size =
        QSizeF(image.size())
            .scaled(bounds.size(), mFit == Fit::Cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
    const QRectF target(bounds.center().x() - size.width() / 2, bounds.center().y() - size.height() / 2,
                        size.width(), size.height());
    painter.drawPixmap(target, image, QRectF(image.rect()));
}
