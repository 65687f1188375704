#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace partwright::cli {

// What done and total count.
enum class Counted { Bytes, Segments };

struct ProgressFigures {
    int percent = 0;
    std::uint64_t done = 0;
    std::uint64_t total = 0;
    bool totalKnown = true; // false for a stream: the bytes done and the rate alone
    Counted counted = Counted::Bytes;
    double bytesPerSecond = 0;              // 0 while the rate is unknown
    std::optional<double> secondsLeft = {}; // once the rate is known
};

// Narrower terminals get the figures without the bar.
inline constexpr int kNarrowestWithBar = 40;

// One progress line without its leading '\r', shorter than columns so that
// it never wraps: a bar (from kNarrowestWithBar columns on), the percentage,
// the bytes (or segments) done of the total, the time left and the
// throughput, the last ones left out first where they do not fit. Without
// a total: the bytes done and the throughput alone, with no bar. Each
// figure keeps the room of its widest form in the run (the total is the
// run's), so that for one width of the terminal the bar keeps its width
// and the figures their places from the first drawing to the last.
std::string ProgressLine(const ProgressFigures& figures, int columns);

} // namespace partwright::cli
