#pragma once

#include "files/NewFile.h"
#include "files/Place.h"

#include <sys/stat.h>

#include <optional>

namespace partwright {

// Removes what describes an earlier set of base's path, before a split
// replaces it: its main file first (that set stops being whole once its
// first segment is replaced), its checksum list and its recovery files.
// Gives what the main file was, for the new one to take its owner and mode.
// Throws EFCreateError where one of them is there but may not be removed.
std::optional<struct stat> RemoveOldSet(const Place& base, const FolderRules& rules);

} // namespace partwright
