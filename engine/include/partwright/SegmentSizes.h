#pragma once

#include <cstdint>

namespace partwright {

// Segment sizes in KB of 1024 bytes, as the window and the command line
// offer them.
inline constexpr std::int32_t kDefaultSegmentSize = 1400;
inline constexpr std::int32_t kSmallestSegmentSize = 1;
// A segment of this size is about 954 GiB: more than any medium a set is
// cut for, and far below where the size in bytes could overflow.
inline constexpr std::int32_t kLargestSegmentSize = 1000000000;

// The same limits in bytes, where a size is given in bytes and need not be
// a whole number of KB: the main file records no size, so a set cut in
// segments of any size joins as one cut in KB does.
inline constexpr std::int64_t kSmallestSegmentBytes = 1;
inline constexpr std::int64_t kLargestSegmentBytes = std::int64_t{kLargestSegmentSize} * 1024;

} // namespace partwright
