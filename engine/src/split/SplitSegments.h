#pragma once

#include "split/SegmentCopy.h"

#include <partwright/Feedback.h>

#include <atomic>
#include <cstdint>
#include <functional>

namespace partwright {

// Writes the segments of a split, several at once on worker threads where
// that pays (streams), each into a new file that this thread names, in
// segment order, once it is whole, and moves the bar after each; gives their
// count. On a failure, segments 1 up to the one before the failed one stay
// complete, and no name from the failed one on changes (an earlier set's
// segments there stay as they were); what is thrown is the failure of the
// lowest-numbered segment that failed, as one stream would have met it (a
// segment that lacked room, descriptors or memory beside the others is made
// again alone). stop: the caller's flag, or null. segmentDone(number) is
// called for each segment, in order, once it has its name, before the bar
// moves for it; what it throws ends the split.
std::int32_t WriteSegments(const SegmentSource& source, unsigned streams, Feedback& feedback,
                           const std::atomic<bool>* stop,
                           const std::function<void(std::int32_t)>& segmentDone);

// How many segments a split of source copies at once here, when the caller
// leaves it to the split.
unsigned StreamsFor(const SegmentSource& source);

} // namespace partwright
