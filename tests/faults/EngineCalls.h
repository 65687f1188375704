#pragma once

#include "Support.h"

#include <partwright/testing/FileSizeLimit.h>

#include <cstdint>
#include <ostream>
#include <string>

namespace faults {

// How an operation ended, as the window's "Go !" would see it.
struct Ending {
    bool returned = false; // false: a failure was thrown
    bool result = false;   // what it gave back when it returned
    std::string failure;   // the thrown failure's text
};
std::ostream& operator<<(std::ostream& stream, const Ending& ending);

Ending CallSplit(const std::string& fileName, std::int32_t segmentSize,
                 RecordingFeedback& feedback);
Ending CallJoin(const std::string& fileName, RecordingFeedback& feedback);

} // namespace faults
