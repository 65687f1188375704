#include "ProgressLine.h"

#include <partwright/Feedback.h>

#include <cstdio>
#include <iterator>

namespace partwright::cli {

namespace {

constexpr int kBarCells = 30;

} // namespace

std::string FormatBytes(std::uint64_t bytes) {
    static const char* const kUnits[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    if (bytes < 1024)
        return std::to_string(bytes) + " B";
    double value = static_cast<double>(bytes) / 1024;
    int unit = 0;
    while (value >= 1024 && unit + 1 < static_cast<int>(std::size(kUnits))) {
        value /= 1024;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
    return text;
}

std::string ProgressLine(int percent, std::uint64_t done, std::uint64_t total,
                         double bytesPerSecond) {
    percent = HeldPosition(percent);
    const int filled = percent * kBarCells / 100;
    std::string line = "[";
    line.append(static_cast<std::size_t>(filled), '#');
    line.append(static_cast<std::size_t>(kBarCells - filled), '.');
    line += "] ";
    char number[8];
    std::snprintf(number, sizeof number, "%3d%%", percent);
    line += number;
    line += "  " + FormatBytes(done) + " of " + FormatBytes(total);
    if (bytesPerSecond > 0)
        line += "  " + FormatBytes(static_cast<std::uint64_t>(bytesPerSecond)) + "/s";
    return line;
}

} // namespace partwright::cli
