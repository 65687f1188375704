/*
 * Judges a segment's size against segment 1's and words the message for one that does not fit.
 */
#include "inspection/SegmentSizeRule.h"

#include <partwright/Paths.h>

namespace partwright {

SizeState JudgeSize(std::int32_t number, std::int32_t count, std::int64_t size,
                    std::optional<std::int64_t> firstSize) {
    if (size == 0)
        return SizeState::Empty;
    // With nothing to compare against, any size but zero passes.
    if (!firstSize || number == 1)
        return SizeState::Fits;
    // With 3 segments and a first size of 100, a size of 90 fits segment 3 but not segment 2, and
    // 110 fits neither.
    const bool fits = number < count ? size == *firstSize : size <= *firstSize;
    return fits ? SizeState::Fits : SizeState::UnlikeSegment1;
}

namespace texts {

std::string MisshapenSegment(const SegmentFound& segment) {
    std::string text = "Segment \"" + FullPath(segment.path) + "\" is damaged: ";
    if (segment.sizeState == SizeState::Empty)
        return text + "it is empty.";
    return text + "it holds " + std::to_string(segment.size) +
           (segment.size == 1 ? " byte" : " bytes") + " where segment 1 holds " +
           std::to_string(segment.firstSize) + ".";
}

} // namespace texts

} // namespace partwright
