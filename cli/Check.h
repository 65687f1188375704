#pragma once

#include <ostream>
#include <string>

namespace partwright::cli {

class TerminalFeedback;

// Reads a main file and lists the segments it needs, each with its size,
// "missing" or "in use", as a join would find them; joins nothing and writes
// nothing. Gives the exit status: 0 when every segment is there, 1 when the
// main file is corrupted or a segment is missing or in use. A main file that
// cannot be read throws a Failure.
int CheckMainFile(const std::string& mainFilePath, std::ostream& out, TerminalFeedback& feedback);

} // namespace partwright::cli
