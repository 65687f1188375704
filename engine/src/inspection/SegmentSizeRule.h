#pragma once

#include <partwright/SetInspection.h>

#include <cstdint>
#include <optional>
#include <string>

namespace partwright {

// How a segment's size fits the set, by what every split writes: no segment
// empty, each but the last exactly segment 1's size, the last no larger.
// firstSize: segment 1's size, where segment 1 could be looked at.
SizeState JudgeSize(std::int32_t number, std::int32_t count, std::int64_t size,
                    std::optional<std::int64_t> firstSize);

namespace texts {
// Segment "<full path>" is damaged: it holds 1048576 bytes where segment 1
// holds 1433600. (Or: it is empty.) For a segment whose size does not fit.
std::string MisshapenSegment(const SegmentFound& segment);
} // namespace texts

} // namespace partwright
