#pragma once

#include "SegmentCopy.h"

#include <partwright/Feedback.h>

#include <atomic>
#include <cstdint>
#include <functional>

namespace partwright {

// Writes the segments of a split, several at once on worker threads where
// that pays (streams), and moves the bar after each, in segment order, on
// this thread; gives their count. On a failure, segments 1 up to the one
// before the failed one stay complete, and no segment from the failed one on
// that a worker began stays behind; what is thrown is the failure of the
// lowest-numbered segment that failed. stop: the caller's flag, or null.
// segmentDone(number) is called for each segment, in order, once it is
// complete, before the bar moves for it; what it throws ends the split.
std::int32_t WriteSegments(const SegmentSource& source, unsigned streams, Feedback& feedback,
                           const std::atomic<bool>* stop,
                           const std::function<void(std::int32_t)>& segmentDone);

// How many segments a split of source copies at once here, when the caller
// leaves it to the split.
unsigned StreamsFor(const SegmentSource& source);

} // namespace partwright
