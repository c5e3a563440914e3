#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace test_support {

// A grey PNG of the given size whose rows are all zeros: a file of a few kilobytes that decodes to
// width x height pixels (what a decompression bomb does). The rows are compressed as a stream, so
// that a picture claiming millions of pixels costs the test little memory.
QByteArray pngOfZeros(quint32 width, quint32 height);

} // namespace test_support
