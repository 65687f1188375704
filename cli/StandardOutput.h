#pragma once

#include "TerminalFeedback.h"

#include <atomic>
#include <string>

namespace partwright::cli {

// Whether the joined file may go to standard output: not to a terminal,
// which would show the bytes instead of keeping them. Says why not.
bool StandardOutputTakesTheFile(TerminalFeedback& feedback);

// join --stdout: writes the file that mainFile names to standard output.
// A reader that closes the pipe early ends the program quietly by SIGPIPE,
// as a pipeline's writers end. Gives the exit status.
int JoinToStandardOutput(const std::string& mainFile, const std::string& codePage,
                         TerminalFeedback& feedback, const std::atomic<bool>* stop);

} // namespace partwright::cli
