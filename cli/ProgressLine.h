#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace partwright::cli {

struct ProgressFigures {
    int percent = 0;
    std::uint64_t done = 0;
    std::uint64_t total = 0;
    double bytesPerSecond = 0;              // 0 while the rate is unknown
    std::optional<double> secondsLeft = {}; // once the rate is known
};

// Narrower terminals get the figures without the bar.
inline constexpr int kNarrowestWithBar = 40;

// One progress line without its leading '\r', shorter than columns so that
// it never wraps: a bar (from kNarrowestWithBar columns on), the percentage,
// the bytes done of the total, the time left and the throughput, the last
// ones left out first where they do not fit.
std::string ProgressLine(const ProgressFigures& figures, int columns);

} // namespace partwright::cli
