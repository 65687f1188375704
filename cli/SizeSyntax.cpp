/*
 * Turns the text of a size or a part count into a number that is in range. The leading digits are
 * taken off first, then the text that remains must match a unit exactly, or be empty for a part
 * count. Numbers too large are held one above the limit instead of overflowing, so the range check
 * at the end refuses them like any other.
 */
#include "SizeSyntax.h"

#include "ShownNames.h"

#include <algorithm>
#include <limits>

namespace partwright::cli {

namespace {

constexpr std::int64_t kKilobyte = 1024;
constexpr std::int64_t kLargestBytes = kLargestSegmentBytes;

struct Unit {
    std::string_view name;
    std::int64_t bytes;
};

// Names are compared exactly, case included, so "g" and "kb" match nothing. The empty name is what
// makes a bare number count in K.
constexpr Unit kUnits[] = {
    {"", kKilobyte},
    {"K", kKilobyte},
    {"KiB", kKilobyte},
    {"k", kKilobyte},
    {"KB", 1000},
    {"kB", 1000},
    {"M", kKilobyte* kKilobyte},
    {"MiB", kKilobyte* kKilobyte},
    {"m", kKilobyte* kKilobyte},
    {"MB", 1000 * 1000},
    {"G", kKilobyte* kKilobyte* kKilobyte},
    {"GiB", kKilobyte* kKilobyte* kKilobyte},
    {"GB", 1000 * 1000 * 1000},
};

// Shown in refusals and not built from kUnits: a unit added to the table must be added here by
// hand.
constexpr const char* kUnitsTaken =
    "K, KiB or k (1024 bytes), KB or kB (1000), M, MiB or m (1024 K), "
    "MB (1000 KB), G or GiB (1024 M), GB (1000 MB)";

// The leading decimal digits' value, held at limit + 1 once it passes limit,
// and the rest of the text; nullopt when there is no digit.
std::optional<std::int64_t> TakeDigits(std::string_view& text, std::int64_t limit) {
    std::size_t used = 0;
    std::int64_t value = 0;
    while (used < text.size() && text[used] >= '0' && text[used] <= '9') {
        // Holding the value in each round keeps the next product small: with a limit of 2147483647
        // it stays at 2147483648, and one more digit gives at most 21474836489 before it is held
        // again.
        value = std::min(value * 10 + (text[used] - '0'), limit + 1);
        ++used;
    }
    if (used == 0)
        return std::nullopt;
    // Moves the caller's own view, which then begins at the unit: "10M" leaves "M".
    text.remove_prefix(used);
    return value;
}

SizeReading Refused(std::string reason) {
    return SizeReading{std::nullopt, std::move(reason)};
}

// Why the rest after the digits is no unit of ours.
std::string NoUnit(std::string_view rest) {
    if (rest == "b")
        return "GNU split reads 'b' as 512-byte blocks, which are not taken here: write K (1024 "
               "bytes) or KB (1000)";
    if (rest.starts_with('.') || rest.starts_with(','))
        return "it must be a whole number, with no fraction: 1536K, not 1.5M";
    return "the unit " + QuotedName(rest) + " is none of " + kUnitsTaken;
}

} // namespace

SizeReading ReadSegmentSize(std::string_view text) {
    const auto number = TakeDigits(text, kLargestBytes);
    if (!number)
        return Refused(std::string("it must be decimal digits, then optionally one unit: ") +
                       kUnitsTaken + "; no unit is K");
    // text has lost its digits by now, so the whole of it must be the unit; a trailing blank makes
    // it unknown.
    const auto unit = std::find_if(std::begin(kUnits), std::end(kUnits),
                                   [text](const Unit& each) { return each.name == text; });
    if (unit == std::end(kUnits))
        return Refused(NoUnit(text));
    // Held above the largest size rather than overflowing.
    const std::int64_t bytes =
        *number > kLargestBytes / unit->bytes ? kLargestBytes + 1 : *number * unit->bytes;
    if (bytes < kSmallestSegmentBytes || bytes > kLargestBytes)
        return Refused("it must make 1 byte to " + std::to_string(kLargestSegmentSize) +
                       " KB (of 1024 bytes)");
    return SizeReading{bytes, {}};
}

std::optional<std::int64_t> ParseSegmentSize(std::string_view text) {
    return ReadSegmentSize(text).bytes;
}

std::optional<std::int32_t> ParsePartCount(std::string_view text) {
    constexpr std::int64_t kMost = std::numeric_limits<std::int32_t>::max();
    const auto number = TakeDigits(text, kMost);
    // Digits must be all there is, so "3x" is refused. A count over the limit arrives as kMost + 1
    // and fails here, which keeps the cast below from cutting it.
    if (!number || !text.empty() || *number < 1 || *number > kMost)
        return std::nullopt;
    return static_cast<std::int32_t>(*number);
}

} // namespace partwright::cli
