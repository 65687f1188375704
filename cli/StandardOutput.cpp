#include "StandardOutput.h"

#include "ExitStatus.h"

#include <partwright/Failure.h>
#include <partwright/Join.h>

#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace partwright::cli {

namespace {

// Ends the program as SIGPIPE's default action ends it, whatever the
// disposition we were started with: the shell shows 141, and a pipeline
// that ignores its writers' SIGPIPE status sees none.
[[noreturn]] void EndByBrokenPipe() {
    ::signal(SIGPIPE, SIG_DFL);
    sigset_t pipe;
    ::sigemptyset(&pipe);
    ::sigaddset(&pipe, SIGPIPE);
    ::sigprocmask(SIG_UNBLOCK, &pipe, nullptr);
    ::raise(SIGPIPE);
    ::_exit(128 + SIGPIPE); // not reached
}

} // namespace

bool StandardOutputTakesTheFile(TerminalFeedback& feedback) {
    if (!::isatty(STDOUT_FILENO))
        return true;
    feedback.ReportError("refusing to write the joined file to a terminal (use a pipe or a "
                         "redirection)");
    return false;
}

int JoinToStandardOutput(const std::string& mainFile, const std::string& codePage,
                         TerminalFeedback& feedback, const std::atomic<bool>* stop) {
    // A closed pipe is found as EPIPE, so that the progress line is cleared
    // before the program ends by the signal.
    ::signal(SIGPIPE, SIG_IGN);
    try {
        return JoinToStream(mainFile, STDOUT_FILENO, feedback,
                            JoinOptions{.stop = stop, .codePage = codePage})
                   ? kSucceeded
                   : kRefused;
    } catch (const EWriteError& failure) {
        if (!failure.File().empty())
            throw;
        if (failure.Why() == Cause::System(EPIPE)) {
            feedback.ClearProgressLine();
            EndByBrokenPipe();
        }
        feedback.ReportFailure("Cannot write to standard output.");
        feedback.ReportReason({}, failure.Why());
        return kFailed;
    }
}

} // namespace partwright::cli
