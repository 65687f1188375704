#pragma once

#include <string>
#include <string_view>

namespace partwright {

// A system's error text as failure messages show it: trailing blanks,
// control characters and full stops removed.
std::string TrimmedReason(std::string_view text);

} // namespace partwright
