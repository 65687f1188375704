#include "CommandLine.h"
#include "ExitStatus.h"
#include "HelpText.h"
#include "OutputBuffer.h"
#include "Run.h"
#include "TerminalFeedback.h"
#include "TerminalWidth.h"

#include <partwright/Failure.h>
#include <partwright/Operations.h>
#include <partwright/StopSignals.h>
#include <partwright/TextRules.h>

#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <optional>
#include <variant>

using namespace partwright;
using namespace partwright::cli;

namespace {

// A result that could not be told (standard output on a full disk, say) is
// no success for whoever reads that output.
int Told(int status, std::ostream& out, const OutputBuffer& buffer, TerminalFeedback& feedback) {
    out.flush();
    if (buffer.Error() == 0)
        return status;
    feedback.ReportFailure("Cannot write to standard output. " + SystemReason(buffer.Error()));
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
    std::optional<TerminalWidth> width;
    if (progress)
        width.emplace(STDERR_FILENO);
    // Standard output may carry the joined file: then the notes go with the
    // errors.
    TerminalFeedback feedback(command.toStandardOutput ? std::cerr : out, std::cerr, progress,
                              command.quiet, [&width] { return width ? width->Columns() : 80; });
    feedback.SetVerbose(command.verbose);
    switch (command.action) {
    case Action::Help:
        out << kUsageLine << '\n' << kHelpText;
        return Told(kSucceeded, out, outputBuffer, feedback);
    case Action::Version:
        out << VersionText(PARTWRIGHT_VERSION);
        return Told(kSucceeded, out, outputBuffer, feedback);
    case Action::Check:
        return Told(Run(command, out, feedback, nullptr), out, outputBuffer, feedback);
    case Action::Split:
    case Action::Join:
    case Action::Repair:
        break;
    }
    const StopSignals signals;
    const int status = Told(Run(command, out, feedback, signals.Flag(), signals.CommitFlag()), out,
                            outputBuffer, feedback);
    // A stop that came once the operation had committed (the join's file
    // took its name, the split's set is whole) changed nothing: the program
    // said so and succeeds. Otherwise it ends by the signal.
    if (signals.Received() != 0 && status != kSucceeded) {
        feedback.ClearProgressLine();
        signals.EndByIt();
    }
    return status;
}
