#pragma once

#include "failures/Result.h"
#include "files/File.h"

#include <string>

namespace partwright {

// Opens a folder only to name files in it (openat), which needs no right to
// read it; an empty path is ".".
Result<File> OpenFolderForNames(const std::string& path);

// Opens the folder that folder (a descriptor from OpenFolderForNames) names,
// for listing or flushing it (fsync, syncfs), which needs the right to read
// it.
Result<File> OpenFolderForReading(int folder);

} // namespace partwright
