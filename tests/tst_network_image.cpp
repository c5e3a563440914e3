/*
 * Drives a NetworkImage widget against a local fake HTTP server and checks how picture_reader
 * judges a picked picture. init() scripts the server's replies and makeImage() builds the widget
 * on the shared network manager; a test then calls setAddress(), spins the event loop until the
 * status settles and reads the colour drawn at the widget's centre. The placeholder is green, the
 * fallback blue and most served pictures red, so that colour tells which one is on screen.
 * cleanup() takes the widget down first, then waits for its replies, then stops the server.
 */
#include "base/common/picture_reader.h"
#include "services/server/transport.h"
#include "support/fake_server.h"
#include "support/pictures.h"
#include "support/waits.h"
#include "views/common/network_image.h"

#include <QBuffer>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QtEndian>
#include <QtTest>

#include <zlib.h>

#include <memory>

// The data tables below carry Fault values inside QVariants, which need the type known as a
// metatype.
Q_DECLARE_METATYPE(picture_reader::Fault)

using test_support::FakeServer;
using test_support::ScriptedReply;
using namespace std::chrono_literals;

namespace {

// Encodes a picture of one colour as PNG in memory. The colour stays exact because PNG loses
// nothing, so tests may compare pixels for equality.
QByteArray pngBytes(const QColor &color, QSize size = QSize(16, 16)) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A small, valid PNG whose header claims the given dimensions (what a decompression bomb does).
QByteArray pngClaiming(quint32 width, quint32 height) {
    // Starts from a real 16 x 16 picture and overwrites its header alone, so the file stays a few
    // bytes long whatever size it claims.
    QByteArray bytes = pngBytes(Qt::red);
    // Signature (8), chunk length (4), "IHDR" (4), then width and height, and the chunk's CRC
    // over type and data (17 bytes) after the 13 data bytes.
    qToBigEndian(width, bytes.data() + 16);
    qToBigEndian(height, bytes.data() + 20);
    // Computed after both numbers are in place, because it covers them. With a stale checksum a
    // decoder could refuse the file for being corrupt, and the claimed size would never be what is
    // tested.
    const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef *>(bytes.constData() + 12), 17));
    qToBigEndian(crc, bytes.data() + 29);
    return bytes;
}

// A plain square for the placeholder or fallback. It is smaller than the 40 x 40 widget, which is
// enough because the tests look at the centre pixel.
QPixmap filled(const QColor &color) {
    QPixmap pixmap(8, 8);
    pixmap.fill(color);
    return pixmap;
}

// grab() renders the widget at once, shown or not, so no window is needed. The centre is taken
// from the grabbed image rather than the widget, which keeps it right when a screen scale makes
// the image larger.
QColor centreOf(QWidget *widget) {
    const QImage drawn = widget->grab().toImage();
    return drawn.pixelColor(drawn.rect().center());
}

} // namespace

// Runs each test row with a new server and no widget; the tests that need a widget ask makeImage()
// for one.
class NetworkImageTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeServer> server;
    // Uses the manager declared below it, which as a later member would be destroyed first.
    // cleanup() therefore empties this pointer after every test, while the manager still lives.
    std::unique_ptr<NetworkImage> image;
    // The screen's manager, handed to the picture: every fetch goes through it.
    QNetworkAccessManager manager;

    // Replaces any earlier widget; the returned pointer is borrowed and dies with the next call or
    // with image.reset(). Placeholder and fallback get different colours so a wrong choice between
    // them shows up in centreOf().
    NetworkImage *makeImage() {
        image = std::make_unique<NetworkImage>(manager);
        image->setPlaceholder(filled(Qt::green));
        image->setFallback(filled(Qt::blue));
        image->resize(40, 40);
        return image.get();
    }
    // Counts requests whose path matches exactly; the comparison adds 1 or 0.
    int requestsTo(const QByteArray &path) const {
        int n = 0;
        for (const auto &request : server->requests())
            n += request.path == path;
        return n;
    }

private Q_SLOTS:
    // Runs before each data row too, so the request counts compared in the tests start from a
    // server that has seen nothing.
    void init() {
        server = std::make_unique<FakeServer>();
        QVERIFY(server->isListening());
        server->setRule("/pic.png", ScriptedReply{200, "image/png", pngBytes(Qt::red)});
        server->setRule("/blue.png", ScriptedReply{200, "image/png", pngBytes(Qt::blue)});
        server->setRule("/missing.png", ScriptedReply::withStatus(404));
        server->setRule("/page.html", ScriptedReply::text("<html></html>"));
        // Points at a picture that would load and show red. Following the redirect would therefore
        // turn the expected Failed and blue into Loaded and red.
        server->setRule("/moved.png", ScriptedReply::redirect(302, server->origin().toUtf8() + "/pic.png"));
        server->setRule("/big.png", ScriptedReply{200, "image/png", pngBytes(Qt::red, QSize(400, 400))});
        server->setRule("/bomb.png", ScriptedReply{200, "image/png", pngClaiming(30000, 30000)});
        server->setRule("/refused.png",
                        ScriptedReply::json(R"({"status":"failed","message":"no"})").withHeader("X", "1"));
    }
    void cleanup() {
        // Destroying the widget ends its request, the wait lets the aborted replies finish in the
        // event loop, and the server goes last because those replies may still hold connections to
        // it.
        image.reset();
        QTRY_VERIFY(test_support::repliesSettled(manager));
        server.reset();
    }

    void addressDecidesWhatIsFetchedAndShown_data() {
        QTest::addColumn<QString>("address"); // "@" stands for the fake server's origin
        QTest::addColumn<qint64>("cap");
        // Doubles as the expected answer of isImageAddress() and as the number of requests, 1 or
        // 0.
        QTest::addColumn<bool>("fetched");
        QTest::addColumn<NetworkImage::Status>("status");
        QTest::addColumn<QColor>("shown");
        const qint64 cap = NetworkImage::defaultMaxBytes;
        using S = NetworkImage::Status;
        QTest::newRow("picture") << "@/pic.png" << cap << true << S::Loaded << QColor(Qt::red);
        QTest::newRow("not found") << "@/missing.png" << cap << true << S::Failed << QColor(Qt::blue);
        QTest::newRow("not a picture") << "@/page.html" << cap << true << S::Failed << QColor(Qt::blue);
        QTest::newRow("redirect not followed")
            << "@/moved.png" << cap << true << S::Failed << QColor(Qt::blue);
        // The same 400 x 400 picture is asked for twice, once with a cap of 200 bytes and once
        // with 100000, so the cap alone decides between Failed and Loaded.
        QTest::newRow("over the cap") << "@/big.png" << qint64(200) << true << S::Failed << QColor(Qt::blue);
        QTest::newRow("within the cap")
            << "@/big.png" << qint64(100000) << true << S::Loaded << QColor(Qt::red);
        // Claims 900 million pixels, 3.6 GB at four bytes each, in a reply of very few bytes. The
        // byte cap does not catch it, so the dimensions have to.
        QTest::newRow("huge dimensions") << "@/bomb.png" << cap << true << S::Failed << QColor(Qt::blue);
        // No address is not an error: the status is Empty and the placeholder shows, not the
        // fallback. The rows below hold unusable addresses, which fail without a request.
        QTest::newRow("empty") << QString() << cap << false << S::Empty << QColor(Qt::green);
        // The server does have this path. It must still not be asked, since a relative address is
        // not completed with any origin.
        QTest::newRow("relative path") << "/pic.png" << cap << false << S::Failed << QColor(Qt::blue);
        QTest::newRow("relative name") << "uploads/pic.png" << cap << false << S::Failed << QColor(Qt::blue);
        QTest::newRow("file") << "file:///etc/hostname" << cap << false << S::Failed << QColor(Qt::blue);
        QTest::newRow("ftp") << "ftp://127.0.0.1/pic.png" << cap << false << S::Failed << QColor(Qt::blue);
        QTest::newRow("no host") << "http:///pic.png" << cap << false << S::Failed << QColor(Qt::blue);
        QTest::newRow("script") << "javascript:alert(1)" << cap << false << S::Failed << QColor(Qt::blue);
    }
    void addressDecidesWhatIsFetchedAndShown() {
        QFETCH(QString, address);
        QFETCH(qint64, cap);
        QFETCH(bool, fetched);
        QFETCH(NetworkImage::Status, status);
        QFETCH(QColor, shown);
        // The data function runs once, before init() has made the row's server, so its origin can
        // be filled in no earlier than here.
        address.replace(QLatin1Char('@'), server->origin());
        NetworkImage *w = makeImage();
        // Set before the address, because setAddress() starts the fetch.
        w->setMaxBytes(cap);
        QCOMPARE(NetworkImage::isImageAddress(address), fetched);
        w->setAddress(address);
        // Loading is expected right after setAddress() returns, with no event loop in between. A
        // manager is the parent of the replies it makes, so finding one child shows that the
        // request went through it.
        if (fetched) {
            QCOMPARE(w->status(), NetworkImage::Status::Loading);
            QCOMPARE(manager.findChildren<QNetworkReply *>().size(), 1); // through the manager handed in
            QCOMPARE(centreOf(w), QColor(Qt::green));                    // the placeholder while it loads
        }
        QTRY_COMPARE_WITH_TIMEOUT(w->status(), status, 10000);
        QCOMPARE(centreOf(w), shown);
        // picture() holds a fetched picture or nothing; the fallback drawn after a failure does
        // not count as one.
        QCOMPARE(w->picture().isNull(), status != NetworkImage::Status::Loaded);
        QTRY_VERIFY(test_support::repliesSettled(manager));
        // Exactly the address given was asked for, once; a redirect's target never.
        QCOMPARE(server->requests().size(), fetched ? 1 : 0);
        if (fetched)
            QCOMPARE(QString::fromUtf8(server->lastRequest().path), QUrl(address).path());
    }

    // A null fallback leaves the placeholder in sight after a failure, rather than an empty
    // widget.
    void failureWithoutFallbackShowsThePlaceholder() {
        NetworkImage *w = makeImage();
        w->setFallback(QPixmap());
        w->setAddress(server->origin() + QStringLiteral("/missing.png"));
        QTRY_COMPARE(w->status(), NetworkImage::Status::Failed);
        QCOMPARE(centreOf(w), QColor(Qt::green));
    }

    void slowReplyTimesOut() {
        // Only the scaled time-out counts here, not the real-time floor the API replies keep.
        transport::testing::setLeastDeadline(0ms);
        // The delay is 120 times the 5 s time-out set below, so the reply cannot win the race.
        server->setRule("/slow.png", ScriptedReply{200, "image/png", pngBytes(Qt::red)}.delayed(600s));
        NetworkImage *w = makeImage();
        w->setTimeout(5s); // 5 ms at the suite's scale
        // Created before setAddress(), which already emits the change to Loading.
        QSignalSpy spy(w, &NetworkImage::statusChanged);
        w->setAddress(server->origin() + QStringLiteral("/slow.png"));
        QTRY_COMPARE_WITH_TIMEOUT(w->status(), NetworkImage::Status::Failed, 10000);
        // Put back before the checks below, since a failing check returns from the function at
        // once.
        transport::testing::setLeastDeadline(transport::leastDeadline);
        QCOMPARE(centreOf(w), QColor(Qt::blue));
        QCOMPARE(spy.size(), 2); // loading, failed
    }

    // Setting the address that is loading or already shown does nothing, while setting one that
    // failed asks the server again.
    void sameAddressIsFetchedOnceButRetriedAfterAFailure() {
        NetworkImage *w = makeImage();
        const QString address = server->origin() + QStringLiteral("/pic.png");
        w->setAddress(address);
        w->setAddress(address); // while it loads
        QTRY_COMPARE(w->status(), NetworkImage::Status::Loaded);
        w->setAddress(address); // while it shows
        QCOMPARE(w->status(), NetworkImage::Status::Loaded);
        // A needless second request would still be on its way when the status reads Loaded, so the
        // count is taken after the replies have settled.
        QTRY_VERIFY(test_support::repliesSettled(manager));
        QCOMPARE(requestsTo("/pic.png"), 1);

        const QString broken = server->origin() + QStringLiteral("/missing.png");
        w->setAddress(broken);
        QTRY_COMPARE(w->status(), NetworkImage::Status::Failed);
        w->setAddress(broken);
        QTRY_COMPARE(w->status(), NetworkImage::Status::Failed);
        // The status alone could still be the first failure; the second request is the proof of a
        // retry.
        QTRY_COMPARE(requestsTo("/missing.png"), 2);
    }

    void onlyTheLatestAddressLands() {
        server->setRule("/slow.png", ScriptedReply{200, "image/png", pngBytes(Qt::red)}.delayed(100s));
        NetworkImage *w = makeImage();
        w->setAddress(server->origin() + QStringLiteral("/slow.png"));
        // Makes sure the first request has really reached the server before it is replaced,
        // otherwise there would be nothing to overtake.
        QVERIFY(server->waitForRequests(1));
        w->setAddress(server->origin() + QStringLiteral("/blue.png"));
        QTRY_COMPARE(w->status(), NetworkImage::Status::Loaded);
        QCOMPARE(centreOf(w), QColor(Qt::blue));
        // The first reply, had it come, changes nothing; clearing goes back to the placeholder.
        QTRY_VERIFY(test_support::repliesSettled(manager));
        QCOMPARE(centreOf(w), QColor(Qt::blue));
        w->clear();
        QCOMPARE(w->status(), NetworkImage::Status::Empty);
        QCOMPARE(centreOf(w), QColor(Qt::green));
    }

    void widgetGoneWhileLoadingEndsTheRequest() {
        server->setRule("/slow.png", ScriptedReply{200, "image/png", pngBytes(Qt::red)}.delayed(600s));
        NetworkImage *w = makeImage();
        w->setAddress(server->origin() + QStringLiteral("/slow.png"));
        QVERIFY(server->waitForRequests(1));
        // Destroys the widget mid-fetch, so w dangles from here on and is not used again.
        image.reset();
        // Aborted with the widget rather than left to run for the whole time-out.
        QTRY_VERIFY_WITH_TIMEOUT(test_support::repliesSettled(manager), 2000);
    }

    void circleShowsThePictureInsideOnly() {
        NetworkImage *w = makeImage();
        w->setShape(NetworkImage::Shape::Circle);
        w->setAddress(server->origin() + QStringLiteral("/pic.png"));
        QTRY_COMPARE(w->status(), NetworkImage::Status::Loaded);
        const QImage drawn = w->grab().toImage();
        QCOMPARE(drawn.pixelColor(drawn.rect().center()), QColor(Qt::red));
        // In a 40 x 40 widget the pixel (1, 1) lies about 27 pixels from the centre, outside a
        // circle of radius 20, so the red picture must not reach it.
        QVERIFY(drawn.pixelColor(1, 1) != QColor(Qt::red));
    }

    // A photo stored landscape with an orientation tag shows as the camera held it: the profile
    // picture in the app bar, the logos of the printed note and every other picture from outside.
    void photosStandUpright_data() {
        // The stored picture is always 64 x 32 with its red part on the left. A quarter turn
        // clockwise moves left to top, hence the point (16, 8) in a 32 x 64 result; anticlockwise
        // moves it to the bottom, (16, 56).
        QTest::addColumn<int>("orientation");
        QTest::addColumn<QSize>("shown");
        QTest::addColumn<QPoint>("red"); // a point that is red when upright
        QTest::newRow("as stored") << 1 << QSize(64, 32) << QPoint(8, 16);
        QTest::newRow("a quarter clockwise") << 6 << QSize(32, 64) << QPoint(16, 8);
        QTest::newRow("a quarter anticlockwise") << 8 << QSize(32, 64) << QPoint(16, 56);
        QTest::newRow("upside down") << 3 << QSize(64, 32) << QPoint(56, 16);
    }
    void photosStandUpright() {
        QFETCH(int, orientation);
        QFETCH(QSize, shown);
        QFETCH(QPoint, red);
        server->setRule("/photo.jpg", ScriptedReply{200, "image/jpeg",
                                                    test_support::jpegWithOrientation(QSize(64, 32),
                                                                                      quint16(orientation))});
        NetworkImage *w = makeImage();
        w->setAddress(server->origin() + QStringLiteral("/photo.jpg"));
        QTRY_COMPARE_WITH_TIMEOUT(w->status(), NetworkImage::Status::Loaded, 10000);
        const QImage picture = w->picture().toImage();
        QCOMPARE(picture.size(), shown);
        // JPEG changes colours slightly, so the test asks for a reddish pixel, not an exact red.
        QVERIFY(test_support::isReddish(picture.pixelColor(red)));
        // Mirrors the red point through the centre: (16, 8) in 32 x 64 gives (15, 55). Checking
        // that it is not red rules out a picture that is red all over.
        const QPoint opposite(shown.width() - 1 - red.x(), shown.height() - 1 - red.y());
        QVERIFY(!test_support::isReddish(picture.pixelColor(opposite)));
    }

    // A picked picture is taken only when it can be shown whole where it goes; otherwise it is
    // refused with words that say why, before anything is sent.
    void pickedPicturesAreTakenWhole_data() {
        QTest::addColumn<QByteArray>("bytes");
        // The rows with 0 expect pictures to pass, so 0 sets no byte limit rather than a limit of
        // nothing.
        QTest::addColumn<qint64>("byteBound");
        QTest::addColumn<picture_reader::Fault>("fault");
        // An invalid size marks a refused picture, for which no image may be handed out.
        QTest::addColumn<QSize>("upright");
        QTest::addColumn<QString>("words");
        using F = picture_reader::Fault;
        const QByteArray photo = test_support::jpegWithOrientation(QSize(64, 32), 6);
        QTest::newRow("a phone photo, turned") << photo << qint64(0) << F::None << QSize(32, 64) << "";
        QTest::newRow("progressive") << test_support::jpegWithOrientation(QSize(64, 32), 1, true) << qint64(0)
                                     << F::None << QSize(64, 32) << "";
        QTest::newRow("data after its end")
            << test_support::jpegWithOrientation(QSize(64, 32), 1, false, QByteArray(4096, '\x7f'))
            << qint64(0) << F::None << QSize(64, 32) << "";
        const QString damaged = QStringLiteral(
            "This picture is damaged or incomplete and cannot be shown whole. Choose another one.");
        // Large enough that a cut at three quarters falls in the pixel data. The small photo cut
        // to a third covers the other case, a file that ends within its header.
        const QByteArray large = test_support::jpegWithOrientation(QSize(640, 320), 6);
        QTest::newRow("a JPEG cut short")
            << large.left(large.size() * 3 / 4) << qint64(0) << F::Incomplete << QSize() << damaged;
        QTest::newRow("a JPEG cut in its header")
            << photo.left(photo.size() / 3) << qint64(0) << F::Incomplete << QSize() << damaged;
        const QByteArray png = pngBytes(Qt::red, QSize(64, 64));
        // Twenty bytes take away the closing 12-byte IEND chunk and the last 8 bytes of the chunk
        // before it, so nearly the whole picture could still be decoded, yet it is refused.
        QTest::newRow("a PNG cut short")
            << png.left(png.size() - 20) << qint64(0) << F::Incomplete << QSize() << damaged;
        // The pixel data behind this header covers just 16 x 16 pixels, but the fault is TooLarge,
        // not Incomplete: the claimed size is judged first.
        QTest::newRow("a 12000 x 12000 PNG of a few hundred kilobytes")
            << pngClaiming(12000, 12000) << qint64(0) << F::TooLarge << QSize()
            << "This picture is too large to show (12000 x 12000 pixels). Choose a smaller one.";
        QTest::newRow("not a picture") << QByteArray("<html></html>") << qint64(0) << F::Unreadable << QSize()
                                       << "This file cannot be used: it is not a picture that can be shown.";
        QTest::newRow("empty") << QByteArray() << qint64(0) << F::Unreadable << QSize()
                               << "This file cannot be used: it is not a picture that can be shown.";
        // 1258291 padding bytes are 1.2 times 1048576, which the text reports as 1.2 MB. Bytes
        // after the picture's end count towards the weight, although the row above accepts them as
        // harmless to the picture.
        QTest::newRow("more bytes than are fetched back")
            << test_support::jpegWithOrientation(QSize(64, 32), 1, false, QByteArray(1258291, '\0'))
            << qint64(1024 * 1024) << F::TooHeavy << QSize()
            << "This picture is 1.2 MB; pictures of up to 1 MB can be used.";
    }
    void pickedPicturesAreTakenWhole() {
        QFETCH(QByteArray, bytes);
        QFETCH(qint64, byteBound);
        QFETCH(picture_reader::Fault, fault);
        QFETCH(QSize, upright);
        QFETCH(QString, words);
        const picture_reader::Bounds bounds{picture_reader::maxPixels, byteBound};
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("picked"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // Closed before it is read back, so that buffered bytes are on disk; otherwise a good
        // picture could look cut short.
        file.close();
        // From the file as a picker hands it, and from bytes: the same answer.
        for (const picture_reader::Picked &picked :
             {picture_reader::readPicked(path, bounds), picture_reader::readPicked(bytes, bounds)}) {
            QCOMPARE(picked.fault, fault);
            QCOMPARE(picked.taken(), fault == picture_reader::Fault::None);
            QCOMPARE(picked.image.isNull(), !upright.isValid());
            if (upright.isValid())
                QCOMPARE(picked.image.size(), upright);
            // A picture that was taken has an empty refusal text, so the words are compared in
            // every row.
            QCOMPARE(picture_reader::refusalText(picked, bounds), words);
        }
    }
};

// Creates the application object that pixmaps and widgets need before the tests run. The moc
// include that follows is required because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(NetworkImageTest)
#include "tst_network_image.moc"
