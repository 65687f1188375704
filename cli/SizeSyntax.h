#pragma once

#include <partwright/SegmentSizes.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace partwright::cli {

// A --size as read: the size in bytes, or why it is not taken.
struct SizeReading {
    std::optional<std::int64_t> bytes; // kSmallestSegmentBytes to kLargestSegmentBytes
    std::string refusal;               // when bytes is empty, in words for a usage error
};

// What --size takes: decimal digits, then optionally one unit, as GNU tools
// read it: K, KiB or k (1024 bytes), KB or kB (1000), M, MiB or m (1024 K),
// MB (1000 KB), G or GiB (1024 M), GB (1000 MB); no unit is K, as the
// window counts. "10M" is 10485760 bytes, "100MB" 100000000: a size need
// not be a whole number of KB. Every other form is refused (a sign, a
// blank, "$2", "0x2", "1.5M", GNU's "b" of 512 bytes).
SizeReading ReadSegmentSize(std::string_view text);

// ReadSegmentSize's size alone.
std::optional<std::int64_t> ParseSegmentSize(std::string_view text);

// What --parts takes: decimal digits only, from 1 to 2147483647.
std::optional<std::int32_t> ParsePartCount(std::string_view text);

} // namespace partwright::cli
