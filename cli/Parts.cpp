/*
 * Works out segment sizes and counts in whole numbers, rounding up so that a partial KB or segment
 * counts as one.
 */
#include "Parts.h"

#include "SizeSyntax.h"

#include <algorithm>

namespace partwright::cli {

namespace {

// Dividing first avoids the overflow that adding divisor - 1 to a huge dividend could cause. The
// divisor must not be 0.
std::uint64_t DividedRoundingUp(std::uint64_t dividend, std::uint64_t divisor) {
    return dividend / divisor + (dividend % divisor != 0);
}

} // namespace

std::int32_t SegmentSizeForParts(std::uint64_t fileSize, std::int32_t parts) {
    // 10000 bytes are 10 KB, which 3 parts turn into 4 KB each; parts below 1 count as 1.
    const std::uint64_t kilobytes =
        DividedRoundingUp(DividedRoundingUp(fileSize, std::uint64_t{1024}),
                          static_cast<std::uint64_t>(std::max(parts, 1)));
    // An empty file still gets 1 KB. At the upper limit the file may need more than parts
    // segments.
    return static_cast<std::int32_t>(
        std::clamp<std::uint64_t>(kilobytes, 1, static_cast<std::uint64_t>(kLargestSegmentSize)));
}

// An empty file gives 0 segments.
std::uint64_t SegmentCount(std::uint64_t fileSize, std::int64_t segmentBytes) {
    return DividedRoundingUp(fileSize, static_cast<std::uint64_t>(segmentBytes));
}

} // namespace partwright::cli
