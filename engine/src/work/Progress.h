#pragma once

#include <partwright/Feedback.h>

#include <cstdint>
#include <limits>

namespace partwright {

// Moves the bar by one segment's share: read the position the bar holds, add
// the share and 1 (so that every segment moves it), and draw it at once.
inline void StepProgress(Feedback& feedback, std::int64_t share) {
    const std::int64_t next = std::int64_t{feedback.Position()} + share + 1;
    feedback.SetPosition(
        static_cast<int>(std::min<std::int64_t>(next, std::numeric_limits<int>::max())));
    feedback.RepaintNow();
}

} // namespace partwright
