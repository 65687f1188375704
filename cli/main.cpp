#include "Check.h"
#include "CommandLine.h"
#include "TerminalFeedback.h"

#include <partwright/Failure.h>
#include <partwright/Operations.h>

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <iostream>
#include <new>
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

int Run(const Command& command) {
    std::ostream* progress = !command.quiet && isatty(STDERR_FILENO) ? &std::cerr : nullptr;
    TerminalFeedback feedback(std::cout, std::cerr, progress, command.quiet);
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
            return CheckMainFile(command.fileName, std::cout, feedback);
        case Action::Help:
        case Action::Version:
            break;
        }
    } catch (const Failure& failure) {
        feedback.ReportFailure(failure.Message());
    } catch (const std::bad_alloc&) {
        feedback.ReportFailure(EOutOfMemory().Message());
    } catch (const std::exception& failure) {
        feedback.ReportFailure(failure.what());
    }
    return kFailed;
}

} // namespace

int main(int argc, char* argv[]) {
    // A write past RLIMIT_FSIZE must fail and be reported, not end the process.
    if (std::signal(SIGXFSZ, SIG_IGN) == SIG_ERR) {
        std::cerr << "partwright-cli: cannot ignore SIGXFSZ: " << std::strerror(errno) << '\n';
        return kFailed;
    }

    const auto parsed = ParseCommandLine(argc, argv);
    if (const auto* error = std::get_if<UsageError>(&parsed)) {
        std::cerr << "partwright-cli: " << error->reason << '\n' << kUsageLine;
        return kUsage;
    }
    const Command& command = std::get<Command>(parsed);
    switch (command.action) {
    case Action::Help:
        std::cout << kUsageLine << '\n' << kHelpText;
        return kSucceeded;
    case Action::Version:
        std::cout << "partwright-cli " PARTWRIGHT_VERSION "\n";
        return kSucceeded;
    default:
        return Run(command);
    }
}
