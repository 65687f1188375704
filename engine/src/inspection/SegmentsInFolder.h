#pragma once

#include "files/Place.h"

#include <partwright/SetInspection.h>

#include <atomic>
#include <cstdint>

namespace partwright {

// How a segment is looked at.
enum class Probe {
    // Opened and locked alone, as the join opens it: finds a segment that
    // another process holds, and every reason the system has to refuse it.
    Open,
    // Looked up by name: a third of the cost of an open, for sets too large
    // to open every segment twice; a lock is not seen.
    LookUp,
};

// Looks at segments 1 to count beside the recreated file that target places,
// in order, and tells report as it goes (a report may end the walk by
// throwing), each present segment's size judged against segment 1's. Where
// the set is large and the folder can be listed, one listing says which names
// stand, so that a count of 2147483647 is not looked up name by name;
// otherwise each name is looked up.
void InspectSegments(const Place& target, std::int32_t count, Probe probe, SetReport& report,
                     const std::atomic<bool>* stop);

} // namespace partwright
