#pragma once

#include <partwright/Cause.h>

#include <cerrno>

namespace partwright {

// Thrown by a task of InOrder on a worker that could not have a descriptor
// or memory: the task is done again on the owner's thread, with no worker
// beside it.
struct ShortOfResources {};

// An open that failed for want of a descriptor or of memory, which says
// nothing about the file itself.
inline bool IsShortage(const Cause& cause) {
    return cause.Is(EMFILE) || cause.Is(ENFILE) || cause.Is(ENOMEM);
}

// How many more descriptors this process may open, less a few that its own
// work still needs beside the workers'; a large number where no limit is
// known.
unsigned SpareDescriptors();

// Workers to start for tasks that each hold descriptorsPerTask open: wanted,
// or fewer where the descriptors would run short.
unsigned WorkersWithin(unsigned wanted, unsigned descriptorsPerTask);

} // namespace partwright
