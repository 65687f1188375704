#pragma once

#include <partwright/Failure.h>

#include <atomic>

namespace partwright {

// A signal handler may set the flag: it must not take a lock.
static_assert(std::atomic<bool>::is_always_lock_free);

// Throws Stopped once the caller has set stop; a null stop never stops.
inline void StopIfAsked(const std::atomic<bool>* stop) {
    if (stop != nullptr && stop->load(std::memory_order_relaxed))
        throw Stopped();
}

} // namespace partwright
