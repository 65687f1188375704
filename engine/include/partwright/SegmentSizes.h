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

} // namespace partwright
