#include "support/pictures.h"

#include <QBuffer>

#include <QtEndian>

#include <algorithm>
#include <cstdlib>

#include <zlib.h>

namespace test_support {

QByteArray pngOfZeros(quint32 width, quint32 height) {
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
    qint64 left = qint64(height) * (qint64(width) + 1);
    int flush = Z_NO_FLUSH;
    do {
        const qint64 take = std::min<qint64>(left, zeros.size());
        left -= take;
        flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(zeros.constData()));
        stream.avail_in = uInt(take);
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
        for (int col = 0; col < x.width(); ++col)
            if (std::abs(int(p[col]) - int(q[col])) > 64)
                ++differing;
    }
    return double(differing) / (double(x.width()) * x.height());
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
