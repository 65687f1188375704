#pragma once

#include <partwright/Failure.h>

#include <new>

namespace partwright {

// Runs an operation so that memory it cannot get, wherever it asked for it,
// ends it with "Out of memory" like the buffers' own checks.
template <typename Operation> auto ReportingOutOfMemory(Operation operation) {
    try {
        return operation();
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory();
    }
}

} // namespace partwright
