/*
 * Turns byte counts and seconds into short text for people; each call formats into its own local
 * buffer and keeps no state.
 */
#include "Figures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

namespace partwright::cli {

std::string FormatBytes(std::uint64_t bytes) {
    static const char* const kUnits[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    if (bytes < 1024)
        return std::to_string(bytes) + " B";
    double value = static_cast<double>(bytes) / 1024;
    int unit = 0;
    // The bound on unit stops the division at EiB, the last entry. 1536 MiB divides down to 1.5
    // with unit at 2, "1.5 GiB".
    while (value >= 1024 && unit + 1 < static_cast<int>(std::size(kUnits))) {
        value /= 1024;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
    return text;
}

std::string FormatDuration(double seconds) {
    // A rate near zero gives a time that no one waits for: held at 9999 hours.
    const double held = std::min(std::ceil(std::max(seconds, 0.0)), 9999.0 * 3600);
    // Safe to cast only because held is capped: a double beyond long long's range would be
    // undefined here. 3661.2 becomes 3662 and prints "1:01:02".
    const auto whole = static_cast<long long>(held);
    char text[32];
    if (whole >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60,
                      whole % 60);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    return text;
}

} // namespace partwright::cli
