#pragma once

#include <partwright/SetNames.h>

#include <cstdint>
#include <string>

namespace partwright {

// Whether count recovery files may be written for a set of segments: at
// least one, at most one a segment, and at least one for every 254 segments
// (one code holds at most 255 pieces).
bool RecoveryCountFits(std::int32_t count, std::int32_t segments);

namespace texts {
// Why count recovery files cannot be written for a set of segments.
std::string RecoveryCountRefusal(std::int32_t count, std::int32_t segments);
} // namespace texts

} // namespace partwright
