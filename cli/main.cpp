#include "Check.h"
#include "CommandLine.h"
#include "OutputBuffer.h"
#include "TerminalFeedback.h"

#include <partwright/Failure.h>
#include <partwright/Operations.h>
#include <partwright/Text.h>

#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <variant>

using namespace partwright;
using namespace partwright::cli;

namespace {

enum ExitStatus : int {
    kSucceeded = 0,
    kRefused = 1, // an Error text of the operation, or a missing segment
    kFailed = 2,  // a failure the operation did not handle
    kUsage = 64,  // EX_USAGE
};

// A result that could not be told (standard output on a full disk, say) is
// no success for whoever reads that output.
int Told(int status, std::ostream& out, const OutputBuffer& buffer, TerminalFeedback& feedback) {
    out.flush();
    if (buffer.Error() == 0)
        return status;
    feedback.ReportFailure("Cannot write to standard output. " + SystemReason(buffer.Error()));
    return kFailed;
}

int Run(const Command& command, std::ostream& out, TerminalFeedback& feedback) {
    try {
        switch (command.action) {
        case Action::Split:
            return SplitFile(command.fileName, command.segmentSize, feedback,
                             SplitOptions{.durable = command.sync})
                       ? kSucceeded
                       : kRefused;
        case Action::Join:
            return JoinFile(command.fileName, feedback) ? kSucceeded : kRefused;
        case Action::Check:
            return CheckMainFile(command.fileName, out, feedback);
        case Action::Help:
        case Action::Version:
            break;
        }
    } catch (...) {
        feedback.ReportFailure(CurrentFailureText());
    }
    return kFailed;
}

} // namespace

int main(int argc, char* argv[]) {
    if (!IgnoreFileSizeSignal()) {
        std::cerr << "partwright-cli: cannot ignore SIGXFSZ: " << SystemReason(errno) << '\n';
        return kFailed;
    }

    const auto parsed = ParseCommandLine(argc, argv);
    if (const auto* error = std::get_if<UsageError>(&parsed)) {
        std::cerr << "partwright-cli: " << error->reason << '\n' << kUsageLine;
        return kUsage;
    }
    const Command& command = std::get<Command>(parsed);
    OutputBuffer outputBuffer(STDOUT_FILENO);
    std::ostream out(&outputBuffer);
    std::ostream* progress = !command.quiet && isatty(STDERR_FILENO) ? &std::cerr : nullptr;
    TerminalFeedback feedback(out, std::cerr, progress, command.quiet);
    switch (command.action) {
    case Action::Help:
        out << kUsageLine << '\n' << kHelpText;
        return Told(kSucceeded, out, outputBuffer, feedback);
    case Action::Version:
        out << "partwright-cli " PARTWRIGHT_VERSION "\n";
        return Told(kSucceeded, out, outputBuffer, feedback);
    default:
        return Told(Run(command, out, feedback), out, outputBuffer, feedback);
    }
}
