#pragma once

#include <string>

namespace partwright::cli {

class TerminalFeedback;

// The line under "File is corrupted." where the file named as a main file is
// some other file (the set's ".fsm" forgotten, say): which file, and what
// every main file begins with. Nothing where it begins as a main file does
// or can no longer be read.
void ReportIfNotAMainFile(const std::string& path, TerminalFeedback& feedback);

} // namespace partwright::cli
