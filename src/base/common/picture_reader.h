#pragma once

// Pictures that come from outside (downloaded logos and flags, a picked logo): a small file can
// claim a huge size and take the client's memory as it is decoded. The claimed size is read
// first, from the header alone, and only a picture within the bounds is decoded.

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QtGlobal>

namespace picture_reader {

// The most pixels a picture may decode to (about 160 MB at four bytes a pixel), and the longest side.
inline constexpr qint64 maxPixels = 40LL * 1000 * 1000;
inline constexpr int maxSide = 16384;

// The picture the bytes hold; a null image when they hold none, when its size cannot be read
// before decoding, or when that size passes the bounds. With a longest side, a larger JPEG is
// decoded at a half, a quarter or an eighth of its size (the cheapest way to a smaller picture,
// and the only one that costs less than the whole); other formats decode whole.
QImage read(const QByteArray &bytes, qint64 pixelBound = maxPixels, int longestSide = 0);
// Whether a claimed size may be decoded.
bool withinBounds(const QSize &claimed, qint64 pixelBound = maxPixels);

} // namespace picture_reader
