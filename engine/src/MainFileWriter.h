#pragma once

#include "Place.h"

#include <cstdint>

namespace partwright {

// Writes the main file of the set whose base path base holds, in base's
// folder, under a temporary name first, and renames it into place. Throws
// EFCreateError or EWriteError. With durable, the file and its folder are
// flushed to the disk.
void WriteMainFile(const Place& base, std::int32_t segmentCount, bool durable);

} // namespace partwright
