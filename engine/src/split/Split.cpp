#include "failures/CurrentFiles.h"
#include "failures/Ending.h"
#include "failures/OutOfMemory.h"
#include "files/File.h"
#include "files/Folders.h"
#include "files/NewFile.h"
#include "files/OpenedFile.h"
#include "files/Place.h"
#include "files/ReadSome.h"
#include "files/Streams.h"
#include "files/System.h"
#include "format/ChecksumListAtName.h"
#include "format/HeldMainFile.h"
#include "format/MainFileWriter.h"
#include "inspection/LeftOvers.h"
#include "inspection/SegmentsInFolder.h"
#include "split/OldSet.h"
#include "split/SetLock.h"
#include "split/SplitChecksums.h"
#include "split/SplitRecovery.h"
#include "split/SplitRefusals.h"
#include "split/SplitSegments.h"
#include "work/Stop.h"

#include <partwright/ChecksumListName.h>
#include <partwright/Failure.h>
#include <partwright/MainFile.h>
#include <partwright/Messages.h>
#include <partwright/Paths.h>
#include <partwright/SegmentSizes.h>
#include <partwright/Split.h>
#include <partwright/TextRules.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <limits>
#include <memory>
#include <optional>

namespace partwright {

namespace {

// What failures call a stream, which has no name.
const std::string kStreamName = "standard input";

// A name that the main file's name line could not carry back to a join: the
// reader cuts at a colon or a backslash, a line break ends the line, and the
// line is trimmed.
bool NameCanBeJoined(std::string_view name) {
    if (name.empty() || Trim(name) != name)
        return false;
    return name.find_first_of(std::string_view(":\\\r\n", 4)) == std::string_view::npos;
}

// The new segments' and list's permission bits: the source's, to read and
// write (a segment is no program), so that a split never shows more of a
// file than the file itself does.
mode_t NewFileMode(int sourceFd) {
    struct stat status;
    if (sys::Fstat(sourceFd, &status) != 0)
        throw EReadError(Cause::System(errno));
    return status.st_mode & 0666;
}

void FlushFolder(const Place& base) {
    if (!base.FolderIsOpen())
        throw EWriteError(base.FolderCause());
    const auto folder = OpenFolderForReading(base.Folder());
    if (!folder)
        throw EWriteError(folder.error());
    // One flush of the file system holds every segment: far cheaper than
    // one fsync per segment.
    if (sys::Syncfs(folder->Fd()) != 0)
        throw EWriteError(Cause::System(errno));
}

// What a split reads: a file at offsets, or a stream in order.
struct SplitInput {
    int fd;
    const std::string& path; // for failures
    std::int64_t size;       // as found at the open; 0 for a stream
    FileIdentity identity;   // no segment may be written over it
    mode_t mode;             // the new files' permission bits, before the umask
    bool sequential;         // read in order, its size not known
};

// Whether input holds a byte. A stream cannot be looked into: it is taken to.
bool HoldsAByte(const SplitInput& input) {
    if (input.sequential)
        return true;
    char firstByte;
    const ssize_t got = ReadSomeAt(input.fd, &firstByte, 1, 0);
    if (got < 0)
        throw EReadError(Cause::System(errno));
    return got > 0;
}

// From the set's lock on, what every split does: the segments, the main
// file and the checksum list.
Ending WriteSet(const SplitInput& input, const std::string& basePath, std::int64_t segmentBytes,
                Feedback& feedback, const SplitOptions& options, CurrentFiles& current) {
    current.reading = input.path;
    const Place base(basePath);
    const SetLock held(base);
    const FolderRules rules = FolderRules::Of(base.Folder());
    for (const auto& path : RemoveLeftOvers(base, true))
        feedback.RemovedLeftOver(path);
    {
        // A stream's count is not known: each name is looked at as it is
        // taken.
        const std::int64_t segments = input.size > 0 ? (input.size - 1) / segmentBytes + 1 : 0;
        RefuseNamesTooLong(base, std::max<std::int64_t>(segments, input.sequential ? 1 : 0));
        OutputsAreNotInputs outputs(base, input.identity);
        InspectSegments(base, static_cast<std::int32_t>(segments), Probe::LookUp, outputs,
                        options.stop);
    }
    std::optional<struct stat> oldMainFile;
    std::optional<SplitChecksums> checksums;
    // A stream's count is known only at its end.
    if (std::string refusal = SplitRecoveryRefusal(options, input.size, segmentBytes);
        !input.sequential && !refusal.empty())
        return Refusal(std::move(refusal));
    if (options.checksums || options.recoveryFiles > 0) {
        if (std::string refusal = SplitChecksums::Refusal(base); !refusal.empty())
            return Refusal(std::move(refusal));
        RefuseProtected(base, ChecksumListName(base.Name()), ChecksumListName(base.Path()), rules);
        checksums.emplace(base, options.stop, input.mode);
    }
    feedback.SetPosition(0);
    StopIfAsked(options.stop);
    // Asked before anything reads the source, which would bring it in.
    const bool fromDisk = !input.sequential && ComesFromTheDisk(input.fd);
    // A source with nothing to split leaves an earlier set as it is, until
    // the new main file replaces its main file.
    std::int32_t count = 0;
    bool replaced = false;
    const auto removeOld = [&] {
        oldMainFile = RemoveOldSet(base, rules);
        replaced = true;
    };
    if (HoldsAByte(input)) {
        removeOld();
        const SegmentSource segments{
            .fd = input.fd,
            .path = input.path,
            .size = input.size,
            .segmentBytes = segmentBytes,
            .base = base,
            .durable = options.durable,
            .fromDisk = fromDisk,
            // The segments share the source's blocks only on the same file
            // system.
            .sharesBlocks =
                !input.sequential && SharesBlocks(input.fd) && SharesBlocks(base.Folder()),
            .mode = input.mode,
            .rules = rules,
            .sequential = input.sequential,
        };
        // A stream has one place to be read at.
        const unsigned streams = input.sequential      ? 1
                                 : options.streams > 0 ? options.streams
                                                       : StreamsFor(segments);
        count = WriteSegments(segments, streams, feedback, options.stop, [&](std::int32_t number) {
            feedback.FileMade(SegmentFileName(basePath, number));
            if (checksums)
                checksums->SegmentDone(number);
        });
        if (options.recoveryFiles > 0)
            WriteSplitRecovery(base, count, segmentBytes, input.mode, options, rules, feedback,
                               *checksums);
    }

    if (options.durable && count > 0)
        FlushFolder(base);
    StopIfAsked(options.stop);
    // An empty source replaces no segment, but its main file replaces the
    // old one all the same.
    if (!replaced)
        removeOld();
    // The hashes read the segments, not the source.
    current.reading.clear();
    if (checksums)
        checksums->SegmentsDone();
    current.writing = MainFileName(basePath);
    WriteMainFile(base, count, options.durable, oldMainFile ? &*oldMainFile : nullptr,
                  options.codePage);
    feedback.FileMade(MainFileName(basePath));
    current.writing.clear();
    if (checksums) {
        checksums->Finish(options.durable);
        feedback.FileMade(ChecksumListName(basePath));
    }
    return Success(texts::kDone);
}

Ending Split(const std::string& fileName, std::int64_t segmentBytes, Feedback& feedback,
             const SplitOptions& options, CurrentFiles& current) {
    if (segmentBytes < kSmallestSegmentBytes)
        return Refusal(texts::kSizeTooSmall);

    auto opened = OpenForReading(fileName, Sharing::None);
    if (!opened) {
        feedback.Refusing(fileName, opened.error());
        return Refusal(texts::kCantRead);
    }
    OpenedFile& source = *opened;
    if (!NameCanBeJoined(FileNamePart(fileName, kWriterDelimiters)))
        return Refusal(texts::kNameCannotBeJoined);
    if ((source.size - 1) / segmentBytes >= kMostSegments)
        return Refusal(texts::kTooManySegments);
    const SplitInput input{.fd = source.file.Fd(),
                           .path = fileName,
                           .size = source.size,
                           .identity = source.identity,
                           .mode = NewFileMode(source.file.Fd()),
                           .sequential = false};
    Ending ending =
        WriteSet(input, SplitBasePath(fileName, options), segmentBytes, feedback, options, current);
    static_cast<void>(source.file.Close()); // read only: nothing to lose
    return ending;
}

Ending SplitFromStream(int fd, const std::string& name, std::int64_t segmentBytes,
                       Feedback& feedback, const SplitOptions& options, CurrentFiles& current) {
    if (segmentBytes < kSmallestSegmentBytes)
        return Refusal(texts::kSizeTooSmall);
    if (!NameCanBeJoined(FileNamePart(name, kWriterDelimiters)))
        return Refusal(texts::kNameCannotBeJoined);
    struct stat status;
    if (sys::Fstat(fd, &status) != 0)
        throw EReadError(kStreamName, Cause::System(errno));
    // A stream has no permission bits of its own to pass on: its segments
    // are made as any program's output is, for the umask to narrow.
    const SplitInput input{.fd = fd,
                           .path = kStreamName,
                           .size = 0,
                           .identity = FileIdentity::Of(status),
                           .mode = 0666,
                           .sequential = true};
    return WriteSet(input, SplitBasePath(name, options), segmentBytes, feedback, options, current);
}

} // namespace

std::string SplitBasePath(const std::string& fileName, const SplitOptions& options) {
    if (options.outputFolder.empty())
        return fileName;
    return PathInFolder(options.outputFolder, FileNamePart(fileName, kWriterDelimiters));
}

bool SplitFile(const std::string& fileName, std::int32_t segmentSize, Feedback& feedback,
               const SplitOptions& options) {
    return SplitFileBytes(fileName, std::int64_t{segmentSize} * 1024, feedback, options);
}

bool SplitFileBytes(const std::string& fileName, std::int64_t segmentBytes, Feedback& feedback,
                    const SplitOptions& options) {
    CurrentFiles current;
    return Show(feedback, ReportingOutOfMemory([&] {
                    return NamingCurrentFiles(current, [&] {
                        return Split(fileName, segmentBytes, feedback, options, current);
                    });
                }));
}

bool SplitStream(int fd, const std::string& name, std::int64_t segmentBytes, Feedback& feedback,
                 const SplitOptions& options) {
    CurrentFiles current;
    return Show(feedback, ReportingOutOfMemory([&] {
                    return NamingCurrentFiles(current, [&] {
                        return SplitFromStream(fd, name, segmentBytes, feedback, options, current);
                    });
                }));
}

} // namespace partwright
