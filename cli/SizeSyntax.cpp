#include "SizeSyntax.h"

#include <algorithm>
#include <limits>

namespace partwright::cli {

const char* const kSizeSyntax =
    "digits with an optional unit, K, KB or KiB (1024 bytes, the default), M, MB or MiB, G, GB or "
    "GiB (each a power of 1024), making 1 to 1000000000 KB";

namespace {

struct Unit {
    std::string_view name;
    std::int64_t kilobytes;
};

constexpr Unit kUnits[] = {
    {"", 1},      {"K", 1},      {"KB", 1},          {"KiB", 1},          {"M", 1024},
    {"MB", 1024}, {"MiB", 1024}, {"G", 1024 * 1024}, {"GB", 1024 * 1024}, {"GiB", 1024 * 1024}};

// The leading decimal digits' value, held at limit + 1 once it passes limit,
// and the rest of the text; nullopt when there is no digit.
std::optional<std::int64_t> TakeDigits(std::string_view& text, std::int64_t limit) {
    std::size_t used = 0;
    std::int64_t value = 0;
    while (used < text.size() && text[used] >= '0' && text[used] <= '9') {
        value = std::min(value * 10 + (text[used] - '0'), limit + 1);
        ++used;
    }
    if (used == 0)
        return std::nullopt;
    text.remove_prefix(used);
    return value;
}

} // namespace

std::optional<std::int32_t> ParseSegmentSize(std::string_view text) {
    const auto number = TakeDigits(text, kLargestSegmentSize);
    if (!number)
        return std::nullopt;
    for (const Unit& unit : kUnits) {
        if (unit.name != text)
            continue;
        const std::int64_t kilobytes = *number * unit.kilobytes;
        if (kilobytes < kSmallestSegmentSize || kilobytes > kLargestSegmentSize)
            return std::nullopt;
        return static_cast<std::int32_t>(kilobytes);
    }
    return std::nullopt;
}

std::optional<std::int32_t> ParsePartCount(std::string_view text) {
    constexpr std::int64_t kMost = std::numeric_limits<std::int32_t>::max();
    const auto number = TakeDigits(text, kMost);
    if (!number || !text.empty() || *number < 1 || *number > kMost)
        return std::nullopt;
    return static_cast<std::int32_t>(*number);
}

} // namespace partwright::cli
