#pragma once

// The engine's table of system calls: only for the test programs that have
// the engine's src/ on their include path.
#include "files/System.h"

namespace partwright::testing {

// Lets a test replace entries in the engine's system-call table, and puts
// the real calls back however the test ends.
class FaultInjection {
public:
    FaultInjection() = default;
    FaultInjection(const FaultInjection&) = delete;
    FaultInjection& operator=(const FaultInjection&) = delete;
    ~FaultInjection() { sys::System() = sys::RealSystem(); }
    sys::Calls& Calls() { return sys::System(); }
};

} // namespace partwright::testing
