#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QtGlobal>

namespace test_support {

// A grey PNG of the given size whose rows are all zeros: a file of a few kilobytes that decodes to
// width x height pixels (what a decompression bomb does). The rows are compressed as a stream, so
// that a picture claiming millions of pixels costs the test little memory.
QByteArray pngOfZeros(quint32 width, quint32 height);

// The share of two pictures of one size that differs in ink: halved in size first (which evens
// out how two renderers smooth the edges of the same glyphs), then the pixels whose grey differs
// by more than a quarter of the range. 1 when the sizes differ.
double inkDifference(const QImage &a, const QImage &b);

// The data: address a note carries the picture in, encoded in that format ("PNG", "JPEG").
QString dataAddress(const QImage &image, const char *format);

} // namespace test_support
