#include "Run.h"

#include "Check.h"
#include "CommandLine.h"
#include "ExitStatus.h"
#include "FreeSpace.h"
#include "NotAMainFile.h"
#include "Parts.h"
#include "SegmentName.h"
#include "ShownNames.h"
#include "StandardOutput.h"
#include "TerminalFeedback.h"

#include <partwright/CodePages.h>
#include <partwright/Failure.h>
#include <partwright/FileSystemRoom.h>
#include <partwright/Operations.h>
#include <partwright/Repair.h>
#include <partwright/Split.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>

namespace partwright::cli {

namespace {

// The file to be split, when it is a regular file; the split itself tells
// the user about any other.
std::optional<SplitSource> SourceOf(const std::string& fileName) {
    struct stat status;
    if (!StatusOf(fileName, status) || !S_ISREG(status.st_mode))
        return std::nullopt;
    return SplitSource{static_cast<std::uint64_t>(status.st_size),
                       static_cast<std::uint64_t>(status.st_dev)};
}

// Says that what would be written does not fit: what is "set" or "file".
void ReportShortfall(TerminalFeedback& feedback, const RoomShortfall& shortfall, const char* what,
                     const char* force) {
    feedback.ReportError(ShortfallText(shortfall, what, force));
    feedback.ReportReason(shortfall.folder, Cause::System(ENOSPC));
}

// An output folder must be there already: the set or file is not scattered
// into a folder made for it by a typing error.
bool OutputFolderUsable(const std::string& folder, TerminalFeedback& feedback) {
    if (folder.empty())
        return true;
    struct stat status;
    const int why = !StatusOf(folder, status) ? errno : S_ISDIR(status.st_mode) ? 0 : ENOTDIR;
    if (why == 0)
        return true;
    feedback.ReportError("The output folder must be an existing folder.");
    feedback.ReportReason(folder, Cause::System(why));
    return false;
}

// Whether the regular file fileName, which reports a size of 0, holds a
// byte all the same, as the kernel's own files (/proc/kallsyms) do.
bool HoldsDataUnsized(const std::string& fileName) {
    const int fd = open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false; // the split says why
    char byte;
    const ssize_t got = read(fd, &byte, 1);
    close(fd);
    return got > 0;
}

// split - NAME: the data of standard input, of no size known in advance.
int RunSplitStream(const Command& command, TerminalFeedback& feedback,
                   const SplitOptions& options) {
    // Data typed in by hand is no file to cut, and a split waiting for it
    // looks hung.
    if (isatty(STDIN_FILENO)) {
        feedback.ReportError("standard input is a terminal: split - reads the data from a pipe "
                             "or a file, as in: tar c DIR | partwright-cli split - NAME");
        return kUsage;
    }
    if (!command.force)
        feedback.Note("the free space is not checked for standard input");
    return SplitStream(STDIN_FILENO, command.setName, command.segmentBytes, feedback, options)
               ? kSucceeded
               : kRefused;
}

int RunSplit(const Command& command, std::ostream& out, TerminalFeedback& feedback,
             const std::atomic<bool>* stop, const std::string& codePage) {
    const SplitOptions options{.durable = command.sync,
                               .checksums = command.checksums,
                               .recoveryFiles = command.recoveryFiles,
                               .stop = stop,
                               .outputFolder = command.outputFolder,
                               .codePage = codePage};
    if (!OutputFolderUsable(command.outputFolder, feedback))
        return kRefused;
    if (command.fileName == kStandardInput && !command.setName.empty())
        return RunSplitStream(command, feedback, options);
    const auto source = SourceOf(command.fileName);
    // Its segments would be cut from a size of 0: thousands of 1 KB. (A
    // split by size takes such a file as it comes, to its end.)
    if (command.parts && source && source->size == 0 && HoldsDataUnsized(command.fileName)) {
        feedback.ReportError("--parts needs the file's size, and " + QuotedName(command.fileName) +
                             " reports none (0 bytes, yet it holds data): use --size");
        return kUsage;
    }
    // --parts keeps to whole KB, as the window counts: the smallest that
    // makes no more segments. --size may give any number of bytes.
    const std::int32_t partsKb =
        command.parts ? SegmentSizeForParts(source ? source->size : 0, *command.parts) : 0;
    const std::int64_t segmentBytes =
        command.parts ? std::int64_t{partsKb} * 1024 : command.segmentBytes;
    if (source && !command.force) {
        if (const auto shortfall =
                CheckSplitRoom(SplitBasePath(command.fileName, options), *source, segmentBytes,
                               command.checksums, command.recoveryFiles)) {
            ReportShortfall(feedback, *shortfall, "set", "--force splits all the same");
            return kRefused;
        }
    }
    if (!SplitFileBytes(command.fileName, segmentBytes, feedback, options))
        return kRefused;
    if (command.parts && source && !command.quiet) {
        const std::uint64_t made = SegmentCount(source->size, segmentBytes);
        if (made < static_cast<std::uint64_t>(*command.parts))
            out << made << (made == 1 ? " segment" : " segments") << " of " << partsKb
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
    if (!StatusOf(*mainFile, status, false) && errno == ENOENT) {
        feedback.ReportError(QuotedName(named) + " is a segment, and the main file of its set, " +
                             QuotedName(*mainFile) + ", is missing.");
        return std::nullopt;
    }
    return mainFile;
}

} // namespace

int Run(const Command& command, std::ostream& out, TerminalFeedback& feedback,
        const std::atomic<bool>* stop, std::atomic<bool>* committing) {
    // The one setting that the environment holds: the engine reads none.
    const std::string codePage = ChosenCodePage(std::getenv(kCodePageVariable));
    try {
        switch (command.action) {
        case Action::Split:
            return RunSplit(command, out, feedback, stop, codePage);
        case Action::Join:
        case Action::Check:
        case Action::Repair: {
            if (command.toStandardOutput && !StandardOutputTakesTheFile(feedback))
                return kUsage;
            const auto mainFile = MainFileToRead(command.fileName, feedback);
            if (!mainFile)
                return kFailed;
            if (command.action == Action::Check)
                return CheckMainFile(*mainFile, codePage, out, feedback, command.quiet);
            if (command.action == Action::Repair) {
                if (RepairSet(*mainFile, feedback,
                              RepairOptions{.stop = stop, .codePage = codePage}))
                    return kSucceeded;
                ReportIfNotAMainFile(*mainFile, feedback);
                return kRefused;
            }
            if (command.toStandardOutput)
                return JoinToStandardOutput(*mainFile, codePage, feedback, stop);
            if (!OutputFolderUsable(command.outputFolder, feedback))
                return kRefused;
            if (!command.force) {
                if (const auto shortfall =
                        CheckJoinRoom(*mainFile, command.outputFolder, codePage)) {
                    ReportShortfall(feedback, *shortfall, "file", "--force joins all the same");
                    return kRefused;
                }
            }
            if (JoinFile(*mainFile, feedback,
                         JoinOptions{.stop = stop,
                                     .committing = committing,
                                     .outputFolder = command.outputFolder,
                                     .codePage = codePage}))
                return kSucceeded;
            ReportIfNotAMainFile(*mainFile, feedback);
            return kRefused;
        }
        case Action::Help:
        case Action::Version:
            break;
        }
    } catch (const Stopped&) {
        // Asked for by a signal, which then ends the program: nothing to say.
    } catch (const Failure& failure) {
        feedback.ReportFailure(failure);
    } catch (...) {
        feedback.ReportFailure(CurrentFailureText());
    }
    return kFailed;
}

} // namespace partwright::cli
