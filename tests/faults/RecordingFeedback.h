#pragma once

#include <partwright/testing/RecordingFeedback.h>

namespace faults {

using partwright::testing::RecordingFeedback;

} // namespace faults
