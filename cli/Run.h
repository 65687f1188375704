#pragma once

#include <atomic>
#include <ostream>

namespace partwright::cli {

struct Command;
class TerminalFeedback;

// Runs a split, join or check: the exit status. Results go to out, errors
// and progress through feedback. Once stop is set (it may be null), a split
// or join removes what it was writing and ends with kFailed, silently; a
// join sets committing (it may be null) as its file begins to take its name.
int Run(const Command& command, std::ostream& out, TerminalFeedback& feedback,
        const std::atomic<bool>* stop, std::atomic<bool>* committing = nullptr);

} // namespace partwright::cli
