#include "base/common/picture_reader.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>

namespace picture_reader {

bool withinBounds(const QSize &claimed, qint64 pixelBound) {
    return claimed.isValid() && !claimed.isEmpty() && claimed.width() <= maxSide &&
           claimed.height() <= maxSide && qint64(claimed.width()) * claimed.height() <= pixelBound;
}

QImage read(const QByteArray &bytes, qint64 pixelBound, int longestSide) {
    QByteArray data = bytes;
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&buffer);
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

} // namespace picture_reader
