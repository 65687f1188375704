#pragma once

#include "files/Place.h"

#include <sys/stat.h>

#include <cstdint>
#include <string>

namespace partwright {

// Writes the main file of the set whose base path base holds, in base's
// folder, under a temporary name first, and renames it into place. Throws
// EFCreateError or EWriteError. With durable, the file and its folder are
// flushed to the disk. old, when given, is the main file of an earlier set,
// already removed: the new one takes its owner and group (where we may set
// them) and its permission bits. The name line is in codePage where the
// name fits it.
void WriteMainFile(const Place& base, std::int32_t segmentCount, bool durable,
                   const struct stat* old, const std::string& codePage);

} // namespace partwright
