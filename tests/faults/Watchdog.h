#pragma once

#include <unistd.h>

namespace faults {

// Ends the test process if an operation blocks (a FIFO opened for reading
// waits for a writer forever), so that a hang fails fast and by name.
class Watchdog {
public:
    explicit Watchdog(unsigned seconds) { alarm(seconds); }
    ~Watchdog() { alarm(0); }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;
};

} // namespace faults
