#pragma once

#include <string>

namespace partwright {

// base path + ".sha256sums": the set's checksum list, in the form that
// sha256sum -c reads, one line per segment in order and one for the main file.
std::string ChecksumListName(const std::string& basePath);

namespace texts {
// Why a file of the list's name is not the set's list, which a join and a
// check then leave aside.
inline constexpr const char* kNamesNoFileOfTheSet = "no line names one of the set's files";
} // namespace texts

} // namespace partwright
