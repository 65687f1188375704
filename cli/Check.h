#pragma once

#include <ostream>
#include <string>

namespace partwright::cli {

class TerminalFeedback;

// Reads a main file and lists the segments it needs, each with its size,
// "missing" or "in use", as a join would find them; where the set has a
// checksum list, each segment is read and its line says "ok" or "damaged"
// (with its size) instead of its size. Joins nothing and writes nothing.
// quiet lists only the segments that are not fine. Gives the exit status: 0
// when every segment is there (and matches the list), 1 when the main file is
// corrupted, the list damaged, or a segment missing, in use or damaged. A
// main file that cannot be read throws a Failure.
int CheckMainFile(const std::string& mainFilePath, const std::string& codePage, std::ostream& out,
                  TerminalFeedback& feedback, bool quiet);

} // namespace partwright::cli
