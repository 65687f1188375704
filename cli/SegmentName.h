#pragma once

#include <optional>
#include <string>

namespace partwright::cli {

// The main file of the set that a segment's name belongs to: "x.tar.fsm" for
// "x.tar.3.fss". Nullopt for a name that no split gives a segment (no
// number, "x.03.fss", "x.0.fss").
std::optional<std::string> MainFileOfSegment(const std::string& path);

} // namespace partwright::cli
