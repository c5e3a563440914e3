#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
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

// A photo as a phone stores it: a landscape JPEG (left half red, right half blue) with an EXIF
// orientation tag (6: to be turned a quarter clockwise, so that red ends on top). Progressive when
// asked; `trailer` is appended after its end (as motion photos carry a video there).
QByteArray jpegWithOrientation(QSize size, quint16 orientation, bool progressive = false,
                               const QByteArray &trailer = {});
// Red when the colour is closer to red than to blue (JPEG softens the colours).
bool isReddish(const QColor &colour);
// Whether a picture shown from such a photo stands as the camera held it: taller than wide, red on
// top and not at the bottom.
bool standsUpright(const QImage &shown);

// The pictures every picker is tried with: a phone photo stored landscape with orientation 6
// (taken), a 12000 x 12000 PNG of a few hundred kilobytes and a JPEG cut short (both refused).
struct PickedPicture {
    const char *name;
    QByteArray bytes;
    bool taken;
};
QList<PickedPicture> pickedPictures();

// The data: address a note carries the picture in, encoded in that format ("PNG", "JPEG").
QString dataAddress(const QImage &image, const char *format);

} // namespace test_support
