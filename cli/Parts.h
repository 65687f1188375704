#pragma once

#include <cstdint>

namespace partwright::cli {

// The smallest segment size in KB that cuts a file of fileSize bytes into at
// most parts segments (1 KB at least, kLargestSegmentSize at most).
std::int32_t SegmentSizeForParts(std::uint64_t fileSize, std::int32_t parts);

// How many segments a split of fileSize bytes into segments of segmentBytes
// (1 at least) makes.
std::uint64_t SegmentCount(std::uint64_t fileSize, std::int64_t segmentBytes);

} // namespace partwright::cli
