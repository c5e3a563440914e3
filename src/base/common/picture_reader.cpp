#include "base/common/picture_reader.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include <algorithm>
#include <cstring>

namespace picture_reader {

namespace {

constexpr qint64 megabyte = 1024 * 1024;
// The readers allocate four bytes a pixel at most for the formats offered.
constexpr qint64 bytesPerPixel = 4;

QString megabytes(qint64 bytes) {
    return QString::number(double(bytes) / double(megabyte), 'f', bytes % megabyte == 0 ? 0 : 1) +
           QStringLiteral(" MB");
}

} // namespace

bool withinBounds(const QSize &claimed, qint64 pixelBound) {
    if (!claimed.isValid() || claimed.isEmpty() || claimed.width() > maxSide || claimed.height() > maxSide)
        return false;
    const qint64 pixels = qint64(claimed.width()) * claimed.height();
    const qint64 limit = qint64(QImageReader::allocationLimit()) * megabyte;
    return pixels <= pixelBound && (limit <= 0 || pixels * bytesPerPixel <= limit);
}

QImage read(const QByteArray &bytes, qint64 pixelBound, int longestSide) {
    QByteArray data = bytes;
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    // Upright already: a quarter turn swaps the sides, and the scaled size is the upright one's.
    const QSize claimed = reader.size();
    if (!withinBounds(claimed, pixelBound))
        return {};
    if (longestSide > 0 && reader.format() == "jpeg") {
        // The decoder's own steps, rounded up as it rounds them: nothing is scaled after it.
        int divisor = 1;
        while (divisor < 8 &&
               (std::max(claimed.width(), claimed.height()) + divisor - 1) / divisor > longestSide)
            divisor *= 2;
        if (divisor > 1)
            reader.setScaledSize(
                QSize((claimed.width() + divisor - 1) / divisor, (claimed.height() + divisor - 1) / divisor));
    }
    return reader.read();
}

bool jpegIsWhole(const QByteArray &bytes) {
    const auto *d = reinterpret_cast<const uchar *>(bytes.constData());
    const qsizetype n = bytes.size();
    if (n < 4 || d[0] != 0xFF || d[1] != 0xD8)
        return false;
    qsizetype pos = 2;
    while (pos < n) {
        // Segments follow one another; stray bytes between them are skipped as the decoder does.
        if (d[pos] != 0xFF) {
            ++pos;
            continue;
        }
        while (pos < n && d[pos] == 0xFF)
            ++pos;
        if (pos >= n)
            return false;
        const uchar marker = d[pos++];
        if (marker == 0xD9)
            return true;
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue;
        if (pos + 2 > n)
            return false;
        const qsizetype length = (qsizetype(d[pos]) << 8) | d[pos + 1];
        if (length < 2)
            return false;
        pos += length;
        if (marker != 0xDA)
            continue;
        // The scan's coded data runs to the next marker: a 0xFF there is followed by a stuffed
        // zero or a restart marker, anything else ends it.
        while (pos < n) {
            const void *found = std::memchr(d + pos, 0xFF, size_t(n - pos));
            if (!found)
                return false;
            pos = static_cast<const uchar *>(found) - d;
            if (pos + 1 >= n)
                return false;
            const uchar next = d[pos + 1];
            if (next == 0x00 || (next >= 0xD0 && next <= 0xD7) || next == 0xFF) {
                pos += next == 0xFF ? 1 : 2;
                continue;
            }
            break;
        }
    }
    return false;
}

Picked readPicked(const QByteArray &bytes, Bounds bounds) {
    Picked out;
    out.size = bytes.size();
    if (bounds.bytes > 0 && out.size > bounds.bytes) {
        out.fault = Fault::TooHeavy;
        return out;
    }
    QByteArray data = bytes;
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::ReadOnly)) {
        out.fault = Fault::Unreadable;
        return out;
    }
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    // The format is told by the first bytes; a known format whose header does not read is damaged.
    if (reader.format().isEmpty()) {
        out.fault = Fault::Unreadable;
        return out;
    }
    out.claimed = reader.size();
    if (!out.claimed.isValid()) {
        out.fault = Fault::Incomplete;
        return out;
    }
    if (!withinBounds(out.claimed, bounds.pixels)) {
        out.fault = Fault::TooLarge;
        return out;
    }
    if (reader.format() == "jpeg" && !jpegIsWhole(bytes)) {
        out.fault = Fault::Incomplete;
        return out;
    }
    out.image = reader.read();
    // The header was sound and in bounds: a picture that does not decode now is damaged.
    if (out.image.isNull())
        out.fault = Fault::Incomplete;
    return out;
}

Picked readPicked(const QString &path, Bounds bounds) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Picked out;
        out.fault = Fault::Unreadable;
        return out;
    }
    const qint64 size = file.size();
    if (bounds.bytes > 0 && size > bounds.bytes) {
        Picked out;
        out.size = size;
        out.fault = Fault::TooHeavy;
        return out;
    }
    // Mapped rather than copied: a photo is read once, to decode it.
    if (uchar *mapped = size > 0 ? file.map(0, size) : nullptr) {
        Picked out =
            readPicked(QByteArray::fromRawData(reinterpret_cast<const char *>(mapped), size), bounds);
        file.unmap(mapped);
        return out;
    }
    return readPicked(file.readAll(), bounds);
}

QString refusalText(const Picked &picked, Bounds bounds) {
    switch (picked.fault) {
    case Fault::None:
        return {};
    case Fault::Unreadable:
        return QStringLiteral("This file cannot be used: it is not a picture that can be shown.");
    case Fault::TooLarge:
        return QStringLiteral("This picture is too large to show (%1 x %2 pixels). Choose a smaller one.")
            .arg(picked.claimed.width())
            .arg(picked.claimed.height());
    case Fault::TooHeavy:
        return QStringLiteral("This picture is %1; pictures of up to %2 can be used.")
            .arg(megabytes(picked.size), megabytes(bounds.bytes));
    case Fault::Incomplete:
        return QStringLiteral("This picture is damaged or incomplete and cannot be shown whole. "
                              "Choose another one.");
    }
    return {};
}

} // namespace picture_reader
