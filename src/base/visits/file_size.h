#pragma once

#include <QString>
#include <QtGlobal>

// The short size text sent as the "fileSize" of every recording upload: the byte count in the
// largest 1024-based unit that keeps it at 1 or more, rounded to a whole number, a half up:
// "0 b", "1023 b", "1 kb", "2 kb", "1024 kb", "5 mb". Units end at " tb"; a negative count
// reads as 0.
QString getFileSizeString(qint64 bytes);
