#pragma once

#include <partwright/SegmentSizes.h>

#include <cstdint>
#include <optional>
#include <string_view>

namespace partwright::cli {

// What --size takes: decimal digits, then optionally one unit, K, KB or KiB
// (the default, 1024 bytes), M, MB or MiB, G, GB or GiB, each a power of
// 1024; "10M" is 10240. The size in KB, from kSmallestSegmentSize to
// kLargestSegmentSize, or
// nullopt for anything else (a sign, a blank, "$2", "0x2", "1.5M").
std::optional<std::int32_t> ParseSegmentSize(std::string_view text);

// What --parts takes: decimal digits only, from 1 to 2147483647.
std::optional<std::int32_t> ParsePartCount(std::string_view text);

// The accepted forms in words, for a usage error.
extern const char* const kSizeSyntax;

} // namespace partwright::cli
