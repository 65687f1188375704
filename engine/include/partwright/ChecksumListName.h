#pragma once

#include <partwright/SetNames.h>

namespace partwright {

namespace texts {
// Why a file of the list's name is not the set's list, which a join and a
// check then leave aside.
inline constexpr const char* kNamesNoFileOfTheSet = "no line names one of the set's files";
} // namespace texts

} // namespace partwright
