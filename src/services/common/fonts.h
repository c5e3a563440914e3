#pragma once

#include <QString>

// The run-time font catalogue. This platform has no catalogue to fetch from, so a family is
// taken from the installed fonts when present, else the default family stands in for it.
namespace fonts {
QString family(const QString &wanted);
}
