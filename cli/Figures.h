#pragma once

#include <cstdint>
#include <string>

namespace partwright::cli {

// "12.3 MiB": binary units, one decimal above a KiB.
std::string FormatBytes(std::uint64_t bytes);

// "0:07", "12:34", "1:02:03": whole seconds, rounded up.
std::string FormatDuration(double seconds);

} // namespace partwright::cli
