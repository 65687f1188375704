#pragma once

#include "RecordingFeedback.h"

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

// Sets RLIMIT_FSIZE for the test process and ignores SIGXFSZ, as the
// programs do, so that a write past the limit fails instead of killing us.
class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(long long bytes);
    ~ScopedFileSizeLimit();
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

private:
    unsigned long long m_old = 0;
    void (*m_oldHandler)(int) = nullptr;
};

} // namespace faults
