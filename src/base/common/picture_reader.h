#pragma once

// Pictures that come from outside (downloaded logos and flags, a picked photo or logo): a small
// file can claim a huge size and take the client's memory as it is decoded. The claimed size is
// read first, from the header alone, and only a picture within the bounds is decoded. Every
// picture is turned upright as its EXIF orientation says (a phone stores a portrait photo
// landscape and says so there only).

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <QtGlobal>

namespace picture_reader {

// The most pixels a picture may decode to (about 160 MB at four bytes a pixel), and the longest side.
inline constexpr qint64 maxPixels = 40LL * 1000 * 1000;
inline constexpr int maxSide = 16384;

// The picture the bytes hold, upright; a null image when they hold none, when its size cannot be
// read before decoding, or when that size passes the bounds. With a longest side, a larger JPEG is
// decoded at a half, a quarter or an eighth of its size (the cheapest way to a smaller picture,
// and the only one that costs less than the whole); other formats decode whole.
QImage read(const QByteArray &bytes, qint64 pixelBound = maxPixels, int longestSide = 0);
// Whether a claimed size may be decoded: within the bounds and within what the image readers
// allocate at most.
bool withinBounds(const QSize &claimed, qint64 pixelBound = maxPixels);

// Why a picked picture is not taken.
enum class Fault {
    None,
    Unreadable, // not a picture the client can decode
    TooLarge,   // more pixels than the place that shows it can decode
    TooHeavy,   // more bytes than the place that shows it fetches
    Incomplete, // cut short or damaged: it would show in part, or grey
};

// What the place that will show a picked picture can take. No byte bound when bytes is 0.
struct Bounds {
    qint64 pixels = maxPixels;
    qint64 bytes = 0;
};

struct Picked {
    QImage image; // upright; null unless fault is None
    Fault fault = Fault::None;
    QSize claimed;   // as the file stores it, before it is turned
    qint64 size = 0; // bytes
    bool taken() const { return fault == Fault::None; }
};

// A picture picked to be sent, read whole and strictly: what cannot be shown whole is refused
// here, before anything is sent, rather than shown grey or blank later.
Picked readPicked(const QByteArray &bytes, Bounds bounds = {});
Picked readPicked(const QString &path, Bounds bounds = {});
// The words for the provider when a picked picture is refused; empty when it was taken.
QString refusalText(const Picked &picked, Bounds bounds = {});

// Whether JPEG bytes run to their end-of-image marker: a JPEG cut short decodes without an error,
// its missing part grey.
bool jpegIsWhole(const QByteArray &bytes);

} // namespace picture_reader
