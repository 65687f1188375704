#pragma once

#include "files/Place.h"

#include <string>
#include <vector>

namespace partwright {

// What a run of ours that was ended by a kill or a crash may have left: the
// hidden copy (PendingFile) of a file that was about to take its name.

// Removes those of place's file and, where it is a set's base path, of the
// set's main file and checksum list (set). Gives the paths removed, for the
// caller to say so.
std::vector<std::string> RemoveLeftOvers(const Place& place, bool set);

} // namespace partwright
