#include "ChecksumList.h"
#include "CurrentFiles.h"
#include "Ending.h"
#include "File.h"
#include "HeldMainFile.h"
#include "LeftOvers.h"
#include "MainFileWriter.h"
#include "OutOfMemory.h"
#include "Place.h"
#include "SegmentsInFolder.h"
#include "SplitChecksums.h"
#include "SplitSegments.h"
#include "Stop.h"
#include "Streams.h"
#include "System.h"

#include <partwright/ChecksumList.h>
#include <partwright/Failure.h>
#include <partwright/MainFile.h>
#include <partwright/Paths.h>
#include <partwright/SegmentSizes.h>
#include <partwright/Split.h>
#include <partwright/Text.h>
#include <partwright/Texts.h>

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

constexpr std::int32_t kMostSegments = std::numeric_limits<std::int32_t>::max();

// A name that the main file's name line could not carry back to a join: the
// reader cuts at a colon or a backslash, a line break ends the line, and the
// line is trimmed.
bool NameCanBeJoined(std::string_view name) {
    if (name.empty() || Trim(name) != name)
        return false;
    return name.find_first_of(std::string_view(":\\\r\n", 4)) == std::string_view::npos;
}

// An earlier set of this base path stops being whole once its first segment
// is replaced, so its main file goes first. Gives what it was, for the new
// main file to take its owner and mode.
std::optional<struct stat> RemoveOldMainFile(const Place& base) {
    const std::string path = MainFileName(base.Path());
    const std::string name = MainFileName(base.Name());
    // A join holds its main file locked alone until it is done: the set
    // must not change under it. Held alone until it has no name.
    const OpenedFile held = OpenForReading(base.Folder(), name, Sharing::None);
    if (!held && held.cause.Kind() == CauseKind::InUse)
        throw EFCreateError(path, held.cause);
    RefuseReadOnlyMainFile(base.Folder(), name, path);
    std::optional<struct stat> old;
    if (struct stat status; held && sys::System().fstat(held.file.Fd(), &status) == 0)
        old = status;
    if (sys::System().unlink(base.Folder(), name.c_str()) == 0)
        return old;
    // Nothing to remove, or nothing removable that the new set would not
    // fail on anyway (a folder of that name, a read-only file system, a name
    // too long: creating segment 1 or the main file reports it).
    if (errno == ENOENT || errno == EISDIR || errno == EROFS || errno == ENOTDIR ||
        errno == ENAMETOOLONG)
        return std::nullopt;
    throw EFCreateError(path, errno);
}

// Refuses, before anything is changed, a segment name or the main file's
// name that leads to the source itself (a hard or a symbolic link to it),
// which the split would write over while reading it, and a segment name that
// leads to the old main file.
class OutputsAreNotInputs : public SetReport {
public:
    OutputsAreNotInputs(const Place& base, const FileIdentity& source) : m_source(source) {
        struct stat status;
        const std::string name = MainFileName(base.Name());
        if (sys::System().statAt(base.Folder(), name.c_str(), &status, 0) != 0)
            return;
        if (FileIdentity::Of(status) == source)
            throw EFCreateError(MainFileName(base.Path()), Cause::IsTheSource());
        m_mainFile = FileIdentity::Of(status);
    }

    void Segment(const SegmentFound& segment) override {
        if (segment.state != SegmentState::Present)
            return; // creating it says what is wrong
        const FileIdentity identity{static_cast<dev_t>(segment.device),
                                    static_cast<ino_t>(segment.inode)};
        if (identity == m_source)
            throw EFCreateError(segment.path, Cause::IsTheSource());
        if (m_mainFile && identity == *m_mainFile)
            throw EFCreateError(segment.path, Cause::IsTheMainFile());
    }
    void Missing(std::int32_t, std::int32_t) override {}

private:
    FileIdentity m_source;
    std::optional<FileIdentity> m_mainFile;
};

void FlushFolder(const Place& base) {
    const File folder = base.FolderIsOpen() ? OpenFolderForReading(base.Folder()) : File();
    // One flush of the file system holds every segment: far cheaper than
    // one fsync per segment.
    if (!folder.IsOpen() || sys::System().syncfs(folder.Fd()) != 0)
        throw EWriteError(Cause::System(errno));
}

Ending Split(const std::string& fileName, std::int32_t segmentSize, Feedback& feedback,
             const SplitOptions& options, CurrentFiles& current) {
    if (segmentSize < kSmallestSegmentSize)
        return Refusal(texts::kSizeTooSmall);
    const std::int64_t segmentBytes = std::int64_t{segmentSize} * 1024;

    OpenedFile source = OpenForReading(fileName, Sharing::None);
    if (!source) {
        feedback.Refusing(fileName, source.cause);
        return Refusal(texts::kCantRead);
    }
    if (!NameCanBeJoined(FileNamePart(fileName, kWriterDelimiters)))
        return Refusal(texts::kNameCannotBeJoined);
    const std::int64_t sourceSize = source.size;
    const int sourceFd = source.file.Fd();
    current.reading = fileName;
    // The main file's count is a signed 32-bit number.
    if ((sourceSize - 1) / segmentBytes >= kMostSegments)
        return Refusal(texts::kTooManySegments);

    const std::string basePath = SplitBasePath(fileName, options);
    const Place base(basePath);
    for (const auto& path : RemoveLeftOvers(base, true))
        feedback.RemovedLeftOver(path);
    {
        const std::int64_t segments = sourceSize > 0 ? (sourceSize - 1) / segmentBytes + 1 : 0;
        OutputsAreNotInputs outputs(base, source.identity);
        InspectSegments(base, static_cast<std::int32_t>(segments), Probe::LookUp, outputs,
                        options.stop);
    }
    std::optional<struct stat> oldMainFile;
    std::optional<SplitChecksums> checksums;
    if (options.checksums) {
        if (std::string refusal = SplitChecksums::Refusal(base); !refusal.empty())
            return Refusal(std::move(refusal));
        checksums.emplace(base, options.stop);
    }
    feedback.SetPosition(0);
    StopIfAsked(options.stop);
    // Asked before anything reads the source, which would bring it in.
    const bool fromDisk = ComesFromTheDisk(sourceFd);
    // A source with nothing to split leaves an earlier set as it is, until
    // the new main file replaces its main file.
    char firstByte;
    const ssize_t got = ReadSomeAt(sourceFd, &firstByte, 1, 0);
    if (got < 0)
        throw EReadError(Cause::System(errno));
    std::int32_t count = 0;
    if (got > 0) {
        oldMainFile = RemoveOldMainFile(base);
        RemoveOldChecksumList(base.Path());
        const SegmentSource segments{
            .fd = sourceFd,
            .path = fileName,
            .size = sourceSize,
            .segmentBytes = segmentBytes,
            .base = base,
            .durable = options.durable,
            .fromDisk = fromDisk,
            // The segments share the source's blocks only on the same file
            // system.
            .sharesBlocks = SharesBlocks(sourceFd) && SharesBlocks(base.Folder()),
            .asRoot = ::geteuid() == 0,
        };
        const unsigned streams = options.streams > 0 ? options.streams : StreamsFor(segments);
        count = WriteSegments(segments, streams, feedback, options.stop, [&](std::int32_t number) {
            feedback.FileMade(SegmentFileName(basePath, number));
            if (checksums)
                checksums->SegmentDone(number);
        });
    }

    if (options.durable && count > 0)
        FlushFolder(base);
    StopIfAsked(options.stop);
    // An empty source replaces no segment, but its main file replaces the
    // old one all the same.
    if (count == 0) {
        oldMainFile = RemoveOldMainFile(base);
        RemoveOldChecksumList(base.Path());
    }
    // The hashes read the segments, not the source.
    current.reading.clear();
    if (checksums)
        checksums->SegmentsDone();
    current.writing = MainFileName(basePath);
    WriteMainFile(base, count, options.durable, oldMainFile ? &*oldMainFile : nullptr);
    feedback.FileMade(MainFileName(basePath));
    current.writing.clear();
    if (checksums) {
        checksums->Finish(options.durable);
        feedback.FileMade(ChecksumListName(basePath));
    }
    source.file.Close();
    return Success(texts::kDone);
}

} // namespace

std::string SplitBasePath(const std::string& fileName, const SplitOptions& options) {
    if (options.outputFolder.empty())
        return fileName;
    return PathInFolder(options.outputFolder, FileNamePart(fileName, kWriterDelimiters));
}

bool SplitFile(const std::string& fileName, std::int32_t segmentSize, Feedback& feedback,
               const SplitOptions& options) {
    CurrentFiles current;
    return Show(feedback, ReportingOutOfMemory([&] {
                    return NamingCurrentFiles(current, [&] {
                        return Split(fileName, segmentSize, feedback, options, current);
                    });
                }));
}

} // namespace partwright
