#include "base/visits/file_size.h"

#include <algorithm>
#include <array>
#include <cmath>

QString getFileSizeString(qint64 bytes) {
    static constexpr std::array<const char *, 5> units = {" b", " kb", " mb", " gb", " tb"};
    if (bytes <= 0)
        return QStringLiteral("0 b");
    const double n = static_cast<double>(bytes);
    // The unit index as the logarithm ratio gives it, kept within the unit table.
    const int index = std::min(static_cast<int>(std::floor(std::log(n) / std::log(1024.0))),
                               static_cast<int>(units.size()) - 1);
    const double value = n / std::pow(1024.0, index);
    return QString::number(static_cast<qint64>(std::floor(value + 0.5))) +
           QLatin1String(units[size_t(index)]);
}
