#pragma once

#include <string>

namespace partwright {

// base path + ".sha256sums": the set's checksum list, in the form that
// sha256sum -c reads, one line per segment in order and one for the main file.
std::string ChecksumListName(const std::string& basePath);

} // namespace partwright
