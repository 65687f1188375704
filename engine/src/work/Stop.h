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

// What a copy looks at between its pieces: the caller's stop flag, and for
// a worker thread the flag its operation sets once it gives up the work that
// is still running (another segment failed first). Either may be null.
struct StopFlags {
    StopFlags(const std::atomic<bool>* caller = nullptr,
              const std::atomic<bool>* operation = nullptr)
        : caller(caller), operation(operation) {}
    const std::atomic<bool>* caller;
    const std::atomic<bool>* operation;
};

inline void StopIfAsked(const StopFlags& stop) {
    StopIfAsked(stop.caller);
    StopIfAsked(stop.operation);
}

} // namespace partwright
