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
constexpr std::size_t kGap = 2; // blanks between two figures

// The widest that FormatBytes writes below 1 KiB's next unit: "1023.9 KiB".
constexpr std::size_t kWidestBytes = 10;
// A time left of up to an hour, "59:59 left"; a longer one takes more.
constexpr std::size_t kUsualTimeLeft = 10;
constexpr std::size_t kWidestRate = kWidestBytes + 2; // "1023.9 MiB/s"

// A figure and the room it keeps: its text goes to the right of that room.
struct Piece {
    std::string text;
    std::size_t room;
};

std::string RightAligned(const std::string& text, std::size_t room) {
    return std::string(room > text.size() ? room - text.size() : 0, ' ') + text;
}

// The done of total figure, done taking the room of the widest it can be.
Piece Amount(const ProgressFigures& figures) {
    if (figures.counted == Counted::Segments) {
        const std::string total = std::to_string(figures.total);
        std::string text = RightAligned(std::to_string(figures.done), total.size());
        text.append(" of ").append(total).append(figures.total == 1 ? " segment" : " segments");
        return {text, text.size()};
    }
    const std::string total = FormatBytes(figures.total);
    const std::size_t doneRoom = figures.total < 1024 ? total.size() : kWidestBytes;
    std::string text = RightAligned(FormatBytes(figures.done), doneRoom);
    text.append(" of ").append(total);
    return {text, doneRoom + 4 + total.size()};
}

// The figures in the order they are given up last to first; a figure not
// known yet keeps its room, blank.
std::vector<Piece> Pieces(const ProgressFigures& figures, int percent) {
    std::vector<Piece> pieces;
    char number[8];
    std::snprintf(number, sizeof number, "%3d%%", percent);
    pieces.push_back({number, 4});
    pieces.push_back(Amount(figures));
    pieces.push_back({figures.secondsLeft ? FormatDuration(*figures.secondsLeft) + " left" : "",
                      kUsualTimeLeft});
    pieces.push_back({figures.bytesPerSecond > 0
                          ? FormatBytes(static_cast<std::uint64_t>(figures.bytesPerSecond)) + "/s"
                          : "",
                      kWidestRate});
    return pieces;
}

std::size_t RoomOf(const std::vector<Piece>& pieces, std::size_t count) {
    std::size_t room = 0;
    for (std::size_t each = 0; each < count; ++each)
        room += (each > 0 ? kGap : 0) + pieces[each].room;
    return room;
}

// The first count pieces, each at the right of its room, without the
// blanks at the end; fewer where the text outgrows its room and room.
std::string Joined(const std::vector<Piece>& pieces, std::size_t count, std::size_t room) {
    std::string text;
    for (std::size_t each = 0; each < count; ++each) {
        std::string next = text;
        if (each > 0)
            next.append(kGap, ' ');
        next.append(RightAligned(pieces[each].text, pieces[each].room));
        if (next.size() > room && each > 0)
            break;
        text = std::move(next);
    }
    text.erase(text.find_last_not_of(' ') + 1);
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

// As many pieces as fit in room, without a bar.
std::string Fitted(const std::vector<Piece>& pieces, int room) {
    for (std::size_t count = pieces.size(); count >= 1; --count) {
        if (RoomOf(pieces, count) <= static_cast<std::size_t>(room) || count == 1) {
            std::string text = Joined(pieces, count, static_cast<std::size_t>(room));
            text.resize(std::min<std::size_t>(text.size(), static_cast<std::size_t>(room)));
            return text;
        }
    }
    return {};
}

// Of no known total: the bytes so far, as "1.5 GiB done", and the rate.
std::vector<Piece> UnboundedPieces(const ProgressFigures& figures) {
    std::vector<Piece> pieces;
    pieces.push_back({FormatBytes(figures.done) + " done", kWidestBytes + 5});
    pieces.push_back({figures.bytesPerSecond > 0
                          ? FormatBytes(static_cast<std::uint64_t>(figures.bytesPerSecond)) + "/s"
                          : "",
                      kWidestRate});
    return pieces;
}

} // namespace

std::string ProgressLine(const ProgressFigures& figures, int columns) {
    const int percent = HeldPosition(figures.percent);
    const std::vector<Piece> pieces =
        figures.totalKnown ? Pieces(figures, percent) : UnboundedPieces(figures);
    // The last column stays free: a terminal may wrap a line that fills it.
    const int room = std::max(columns - 1, 0);
    if (!figures.totalKnown)
        return Fitted(pieces, room);
    constexpr int kBarFrame = 3; // "[", "] "

    // How many figures and how wide a bar follow from the rooms alone, not
    // from this drawing's figures.
    if (columns >= kNarrowestWithBar) {
        for (std::size_t count = pieces.size(); count >= 2; --count) {
            const int cells =
                std::min(kWidestBar, room - kBarFrame - static_cast<int>(RoomOf(pieces, count)));
            if (cells >= (count > 2 ? kBarBeforeFigures : kNarrowestBar))
                return Bar(percent, cells)
                    .append(
                        Joined(pieces, count, static_cast<std::size_t>(room - kBarFrame - cells)));
        }
    }
    return Fitted(pieces, room);
}

} // namespace partwright::cli
