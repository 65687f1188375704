#include "Run.h"

#include "Check.h"
#include "CommandLine.h"
#include "ExitStatus.h"
#include "Figures.h"
#include "FreeSpace.h"
#include "Parts.h"
#include "SegmentName.h"
#include "TerminalFeedback.h"

#include <partwright/Failure.h>
#include <partwright/Operations.h>

#include <sys/stat.h>

#include <cerrno>
#include <optional>
#include <string>

namespace partwright::cli {

namespace {

std::string Quoted(const std::string& text) {
    return "'" + text + "'";
}

// The size of the file to be split, when it is a regular file; the split
// itself tells the user about any other.
std::optional<std::uint64_t> SourceSize(const std::string& fileName) {
    struct stat status;
    if (::stat(fileName.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return static_cast<std::uint64_t>(status.st_size);
}

// An output folder must be there already: the set or file is not scattered
// into a folder made for it by a typing error.
bool OutputFolderUsable(const std::string& folder, TerminalFeedback& feedback) {
    if (folder.empty())
        return true;
    struct stat status;
    const int why = ::stat(folder.c_str(), &status) != 0 ? errno
                    : S_ISDIR(status.st_mode)            ? 0
                                                         : ENOTDIR;
    if (why == 0)
        return true;
    feedback.ReportError("The output folder must be an existing folder.");
    feedback.ReportReason(folder, Cause::System(why));
    return false;
}

int RunSplit(const Command& command, std::ostream& out, TerminalFeedback& feedback,
             const std::atomic<bool>* stop) {
    const SplitOptions options{.durable = command.sync,
                               .checksums = command.checksums,
                               .stop = stop,
                               .outputFolder = command.outputFolder};
    if (!OutputFolderUsable(command.outputFolder, feedback))
        return kRefused;
    const auto sourceSize = SourceSize(command.fileName);
    const std::int32_t segmentSize =
        command.parts ? SegmentSizeForParts(sourceSize.value_or(0), *command.parts)
                      : command.segmentSize;
    if (sourceSize && !command.force) {
        if (const auto shortfall =
                CheckRoom(SplitBasePath(command.fileName, options), *sourceSize, segmentSize)) {
            feedback.ReportError(
                "Not enough free space for the set: it needs " + FormatBytes(shortfall->needed) +
                ", " + FormatBytes(shortfall->available) + " free (--force splits all the same).");
            feedback.ReportReason(shortfall->folder, Cause::System(ENOSPC));
            return kRefused;
        }
    }
    if (!SplitFile(command.fileName, segmentSize, feedback, options))
        return kRefused;
    if (command.parts && sourceSize && !command.quiet) {
        const std::uint64_t made = SegmentCount(*sourceSize, segmentSize);
        if (made < static_cast<std::uint64_t>(*command.parts))
            out << made << (made == 1 ? " segment" : " segments") << " of " << segmentSize
                << " KB, not " << *command.parts << ": no whole number of KB cuts this file into "
                << *command.parts << ".\n"
                << std::flush;
    }
    return kSucceeded;
}

// The main file that join and check read: the one named, or the one of the
// set that a named segment belongs to. Nullopt, after saying why, when a
// segment was named and its set has no main file.
std::optional<std::string> MainFileToRead(const std::string& named, TerminalFeedback& feedback) {
    const auto mainFile = MainFileOfSegment(named);
    if (!mainFile)
        return named;
    struct stat status;
    if (::lstat(mainFile->c_str(), &status) != 0 && errno == ENOENT) {
        feedback.ReportError(Quoted(named) + " is a segment, and the main file of its set, " +
                             Quoted(*mainFile) + ", is missing.");
        return std::nullopt;
    }
    return mainFile;
}

} // namespace

int Run(const Command& command, std::ostream& out, TerminalFeedback& feedback,
        const std::atomic<bool>* stop, std::atomic<bool>* committing) {
    try {
        switch (command.action) {
        case Action::Split:
            return RunSplit(command, out, feedback, stop);
        case Action::Join:
        case Action::Check: {
            const auto mainFile = MainFileToRead(command.fileName, feedback);
            if (!mainFile)
                return kFailed;
            if (command.action == Action::Check)
                return CheckMainFile(*mainFile, out, feedback, command.quiet);
            if (!OutputFolderUsable(command.outputFolder, feedback))
                return kRefused;
            return JoinFile(*mainFile, feedback,
                            JoinOptions{.stop = stop,
                                        .committing = committing,
                                        .outputFolder = command.outputFolder})
                       ? kSucceeded
                       : kRefused;
        }
        case Action::Help:
        case Action::Version:
            break;
        }
    } catch (const Stopped&) {
        // Asked for by a signal, which then ends the program: nothing to say.
    } catch (const Failure& failure) {
        feedback.ReportFailure(failure.Message());
        feedback.ReportReason(failure.File(), failure.Why());
    } catch (...) {
        feedback.ReportFailure(CurrentFailureText());
    }
    return kFailed;
}

} // namespace partwright::cli
