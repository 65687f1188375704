#include "ProgressLine.h"

#include "Figures.h"

#include <partwright/Feedback.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace partwright::cli {

namespace {

constexpr int kWidestBar = 30;
// A bar of fewer cells than this gives way to a figure; the percentage and
// the bytes keep one of kNarrowestBar, which they have room for at
// kNarrowestWithBar columns.
constexpr int kBarBeforeFigures = 10;
constexpr int kNarrowestBar = 5;

// The figures in the order they are given up last to first.
std::vector<std::string> Pieces(const ProgressFigures& figures, int percent) {
    std::vector<std::string> pieces;
    char number[8];
    std::snprintf(number, sizeof number, "%3d%%", percent);
    pieces.emplace_back(number);
    std::string bytes = FormatBytes(figures.done);
    bytes.append(" of ").append(FormatBytes(figures.total));
    pieces.push_back(std::move(bytes));
    if (figures.secondsLeft) {
        std::string left = FormatDuration(*figures.secondsLeft);
        pieces.push_back(left.append(" left"));
    }
    if (figures.bytesPerSecond > 0) {
        std::string rate = FormatBytes(static_cast<std::uint64_t>(figures.bytesPerSecond));
        pieces.push_back(rate.append("/s"));
    }
    return pieces;
}

std::string Joined(const std::vector<std::string>& pieces, std::size_t count) {
    std::string text;
    for (std::size_t each = 0; each < count; ++each) {
        if (each > 0)
            text.append("  ");
        text.append(pieces[each]);
    }
    return text;
}

std::string Bar(int percent, int cells) {
    const int filled = percent * cells / 100;
    std::string bar(1, '[');
    bar.append(static_cast<std::size_t>(filled), '#');
    bar.append(static_cast<std::size_t>(cells - filled), '.');
    bar.append("] ");
    return bar;
}

} // namespace

std::string ProgressLine(const ProgressFigures& figures, int columns) {
    const int percent = HeldPosition(figures.percent);
    const std::vector<std::string> pieces = Pieces(figures, percent);
    // The last column stays free: a terminal may wrap a line that fills it.
    const int room = std::max(columns - 1, 0);
    constexpr int kBarFrame = 3; // "[", "] "

    if (columns >= kNarrowestWithBar) {
        for (std::size_t count = pieces.size(); count >= 2; --count) {
            std::string text = Joined(pieces, count);
            const int cells =
                std::min(kWidestBar, room - kBarFrame - static_cast<int>(text.size()));
            if (cells >= (count > 2 ? kBarBeforeFigures : kNarrowestBar))
                return Bar(percent, cells).append(text);
        }
    }
    for (std::size_t count = pieces.size(); count >= 1; --count) {
        std::string text = Joined(pieces, count);
        if (static_cast<int>(text.size()) <= room || count == 1) {
            text.resize(std::min<std::size_t>(text.size(), static_cast<std::size_t>(room)));
            return text;
        }
    }
    return {};
}

} // namespace partwright::cli
