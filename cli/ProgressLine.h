#pragma once

#include <cstdint>
#include <string>

namespace partwright::cli {

// "12.3 MiB": binary units, one decimal above a KiB.
std::string FormatBytes(std::uint64_t bytes);

// One progress line without its leading '\r': a bar, the percentage, the
// bytes done of the total and the throughput (none while rate is unknown).
std::string ProgressLine(int percent, std::uint64_t done, std::uint64_t total,
                         double bytesPerSecond);

} // namespace partwright::cli
