#pragma once

// The helpers that all test programs share, under the fault tests' own names.
#include <partwright/testing/Files.h>
#include <partwright/testing/Processes.h>
#include <partwright/testing/RecordingFeedback.h>
#include <partwright/testing/TempFolder.h>

namespace faults {
using namespace partwright::testing;
} // namespace faults
