#include "base/common/picture_reader.h"

#include <QBuffer>
#include <QImageReader>

namespace picture_reader {

bool withinBounds(const QSize &claimed, qint64 pixelBound) {
    return claimed.isValid() && !claimed.isEmpty() && claimed.width() <= maxSide &&
           claimed.height() <= maxSide && qint64(claimed.width()) * claimed.height() <= pixelBound;
}

QImage read(const QByteArray &bytes, qint64 pixelBound) {
    QByteArray data = bytes;
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&buffer);
    if (!withinBounds(reader.size(), pixelBound))
        return {};
    return reader.read();
}

} // namespace picture_reader
