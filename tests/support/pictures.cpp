/*
 * Makes pictures in memory for picker and rendering tests, and judges pictures by their pixels.
 * The PNG is put together chunk by chunk around a zlib stream, while the JPEG is encoded by Qt and
 * then has an Exif segment spliced in. The picker table is built from both, and the upright check
 * relies on the red and blue halves painted into the photo.
 */
#include "support/pictures.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>
#include <QtEndian>

#include <algorithm>
#include <cstdlib>

#include <zlib.h>

namespace test_support {

QByteArray pngOfZeros(quint32 width, quint32 height) {
    // The length field counts the data alone, while the CRC covers the type and the data.
    const auto chunk = [](const char *type, const QByteArray &data) {
        QByteArray out(4, '\0');
        qToBigEndian(quint32(data.size()), out.data());
        const QByteArray body = QByteArray(type, 4) + data;
        out += body;
        QByteArray crc(4, '\0');
        qToBigEndian(quint32(crc32(0, reinterpret_cast<const Bytef *>(body.constData()), uInt(body.size()))),
                     crc.data());
        return out + crc;
    };
    QByteArray header(13, '\0');
    qToBigEndian(width, header.data());
    qToBigEndian(height, header.data() + 4);
    header[8] = 8; // bits per sample; colour type 0 (grey), then compression, filter, interlace 0

    // Each row is a filter byte and `width` samples, all zero.
    z_stream stream{};
    deflateInit(&stream, 9);
    const QByteArray zeros(1 << 20, '\0');
    QByteArray packed;
    QByteArray out(1 << 16, '\0');
    // Widened before multiplying, as the product can pass 32 bits. 12000 x 12000 gives 12000 *
    // 12001 = 144,012,000 bytes, fed in 138 pieces of at most 1 MiB.
    qint64 left = qint64(height) * (qint64(width) + 1);
    int flush = Z_NO_FLUSH;
    do {
        const qint64 take = std::min<qint64>(left, zeros.size());
        left -= take;
        // Z_FINISH goes with the last piece only, since it ends the stream.
        flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(zeros.constData()));
        stream.avail_in = uInt(take);
        // A full output buffer means deflate may hold more, so it is called again until it leaves
        // room; moving on earlier would replace input not yet used.
        do {
            stream.next_out = reinterpret_cast<Bytef *>(out.data());
            stream.avail_out = uInt(out.size());
            deflate(&stream, flush);
            packed.append(out.constData(), out.size() - qsizetype(stream.avail_out));
        } while (stream.avail_out == 0);
    } while (flush != Z_FINISH);
    deflateEnd(&stream);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", packed) +
           chunk("IEND", {});
}

double inkDifference(const QImage &a, const QImage &b) {
    if (a.size() != b.size() || a.isNull())
        return 1;
    const auto halved = [](const QImage &image) {
        return image.convertToFormat(QImage::Format_Grayscale8)
            .scaled(image.size() / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    };
    const QImage x = halved(a);
    const QImage y = halved(b);
    qint64 differing = 0;
    for (int row = 0; row < x.height(); ++row) {
        const uchar *p = x.constScanLine(row);
        const uchar *q = y.constScanLine(row);
        // A grey difference of 64 still counts as equal; 65 is the first that differs.
        for (int col = 0; col < x.width(); ++col)
            if (std::abs(int(p[col]) - int(q[col])) > 64)
                ++differing;
    }
    return double(differing) / (double(x.width()) * x.height());
}

QByteArray jpegWithOrientation(QSize size, quint16 orientation, bool progressive, const QByteArray &trailer) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::blue);
    // The temporary painter ends with this statement, so it no longer holds the image when the
    // writer reads it.
    QPainter(&image).fillRect(QRect(0, 0, size.width() / 2, size.height()), Qt::red);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(90);
    writer.setProgressiveScanWrite(progressive);
    writer.write(image);
    // APP1 "Exif": a big-endian TIFF header and one directory entry, orientation (0x0112, SHORT).
    QByteArray tiff("MM\0\x2a\0\0\0\x08", 8);
    tiff += QByteArray("\0\x01", 2);
    tiff += QByteArray("\x01\x12\0\x03\0\0\0\x01", 8);
    QByteArray value(4, '\0');
    qToBigEndian(orientation, value.data());
    // A SHORT sits at the front of the four-byte value field: orientation 6 is stored as 00 06 00
    // 00.
    tiff += value;
    // A next-directory offset of zero ends the list of directories.
    tiff += QByteArray(4, '\0');
    const QByteArray body = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xFF\xE1", 2);
    QByteArray length(2, '\0');
    // The segment length includes its own two bytes but not the marker: a body of 32 bytes gives
    // 34.
    qToBigEndian(quint16(body.size() + 2), length.data());
    segment += length + body;
    // The first two bytes are the start-of-image marker, which must stay in front of the Exif
    // segment.
    return jpeg.left(2) + segment + jpeg.mid(2) + trailer;
}

bool isReddish(const QColor &colour) {
    return colour.red() > colour.blue();
}

bool standsUpright(const QImage &shown) {
    // The size test comes first, so a null picture is refused before any pixel is read. A 320 x
    // 640 picture is sampled at (160, 160) and (160, 480).
    return shown.height() > shown.width() &&
           isReddish(shown.pixelColor(shown.width() / 2, shown.height() / 4)) &&
           !isReddish(shown.pixelColor(shown.width() / 2, shown.height() * 3 / 4));
}

QList<PickedPicture> pickedPictures() {
    const QByteArray photo = jpegWithOrientation(QSize(640, 320), 6);
    return {{"a phone photo", photo, true},
            {"a 12000 x 12000 PNG", pngOfZeros(12000, 12000), false},
            {"a JPEG cut short", photo.left(photo.size() * 3 / 4), false}};
}

QString dataAddress(const QImage &image, const char *format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return QStringLiteral("data:image/") + QString::fromLatin1(format).toLower() +
           QStringLiteral(";base64,") + QString::fromLatin1(bytes.toBase64());
}

} // namespace test_support
