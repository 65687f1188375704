#pragma once

#include "files/Place.h"

#include <string>
#include <string_view>

namespace partwright {

// The name that a join takes from the name line's name, for the segments and
// the recreated file alike. A name line may be read more than one way: as it
// stands, and in codePage (a set made on Windows). The reading that is
// the main file's own name (the reading's ".fsm") wins; else the first
// reading, in that order, under which segment 1 stands beside the main file
// (mainFile). Where no segment
// stands under any reading, each reading in the other Unicode normalisation
// (NFC or NFD: a Mac's file system stores names decomposed) is tried the same
// way. Where nothing decides (a set of no segments), the name as it stands
// if it is UTF-8, else as read in the code page.
std::string NameAsFound(const Place& mainFile, const std::string& name,
                        const std::string& codePage);

} // namespace partwright
