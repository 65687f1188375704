#pragma once

#include <ostream>

namespace partwright::cli {

struct Command;
class TerminalFeedback;

// Runs a split, join or check: the exit status. Results go to out, errors
// and progress through feedback.
int Run(const Command& command, std::ostream& out, TerminalFeedback& feedback);

} // namespace partwright::cli
