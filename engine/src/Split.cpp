#include "ChecksumList.h"
#include "CurrentFiles.h"
#include "Ending.h"
#include "File.h"
#include "HeldMainFile.h"
#include "MainFileWriter.h"
#include "NewFile.h"
#include "OutOfMemory.h"
#include "Place.h"
#include "SegmentsInFolder.h"
#include "SetLock.h"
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

// Another user's file in a sticky folder that others may write is one that
// we never replace, as the kernel would not let us open it.
void RefuseProtected(const Place& base, const std::string& name, const std::string& path,
                     const FolderRules& rules) {
    struct stat status;
    if (sys::System().statAt(base.Folder(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        rules.Protects(status))
        throw EFCreateError(path, EACCES);
}

// An earlier set of this base path stops being whole once its first segment
// is replaced, so its main file goes first. Gives what it was, for the new
// main file to take its owner and mode.
std::optional<struct stat> RemoveOldMainFile(const Place& base, const FolderRules& rules) {
    const std::string path = MainFileName(base.Path());
    const std::string name = MainFileName(base.Name());
    RefuseProtected(base, name, path, rules);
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
// and a segment name that leads to the old main file, which are no outputs
// of the set; and what no segment can replace: a folder, a FIFO, a device
// or a socket at a segment's name (a symbolic link is replaced, not
// followed).
class OutputsAreNotInputs : public SetReport {
public:
    OutputsAreNotInputs(const Place& base, const FileIdentity& source)
        : m_base(base), m_source(source) {
        struct stat status;
        const std::string name = MainFileName(base.Name());
        if (sys::System().statAt(base.Folder(), name.c_str(), &status, 0) != 0)
            return;
        if (FileIdentity::Of(status) == source)
            throw EFCreateError(MainFileName(base.Path()), Cause::IsTheSource());
        m_mainFile = FileIdentity::Of(status);
    }

    void Segment(const SegmentFound& segment) override {
        if (segment.state != SegmentState::Present) {
            struct stat status;
            const std::string name = SegmentFileName(m_base.Name(), segment.number);
            if (sys::System().statAt(m_base.Folder(), name.c_str(), &status,
                                     AT_SYMLINK_NOFOLLOW) == 0 &&
                !S_ISREG(status.st_mode) && !S_ISLNK(status.st_mode))
                throw EFCreateError(segment.path, NotRegularCause(status.st_mode));
            return; // making it says what else is wrong
        }
        const FileIdentity identity{static_cast<dev_t>(segment.device),
                                    static_cast<ino_t>(segment.inode)};
        if (identity == m_source)
            throw EFCreateError(segment.path, Cause::IsTheSource());
        if (m_mainFile && identity == *m_mainFile)
            throw EFCreateError(segment.path, Cause::IsTheMainFile());
    }
    void Missing(std::int32_t, std::int32_t) override {}

private:
    const Place& m_base;
    FileIdentity m_source;
    std::optional<FileIdentity> m_mainFile;
};

// The smallest number from 1 to count whose segment name, prefix and then
// "." number ".fss", is longer than limit; 0 for none.
std::int64_t FirstLongerThan(std::size_t prefix, long limit, std::int64_t count) {
    std::int64_t first = 1;
    for (std::size_t digits = 1; first <= count; ++digits, first *= 10) {
        if (static_cast<long>(prefix + digits + 5) > limit)
            return first;
    }
    return 0;
}

// The count foretells a segment name that the folder cannot hold, or a path
// longer than the system's limit, which no other program could then open:
// refused before any segment, for the first such segment.
void RefuseNamesTooLong(const Place& base, std::int64_t count) {
    std::int64_t tooLong = FirstLongerThan(base.Path().size(), PATH_MAX - 1, count);
    long nameMax = 0;
    if (base.FolderIsOpen() && sys::System().longestName(base.Folder(), &nameMax) == 0 &&
        nameMax > 0) {
        const std::int64_t name = FirstLongerThan(base.Name().size(), nameMax, count);
        if (name != 0 && (tooLong == 0 || name < tooLong))
            tooLong = name;
    }
    if (tooLong != 0)
        throw EFCreateError(SegmentFileName(base.Path(), static_cast<std::int32_t>(tooLong)),
                            ENAMETOOLONG);
}

// The new segments' and list's permission bits: the source's, to read and
// write (a segment is no program), so that a split never shows more of a
// file than the file itself does.
mode_t NewFileMode(int sourceFd) {
    struct stat status;
    if (sys::System().fstat(sourceFd, &status) != 0)
        throw EReadError(Cause::System(errno));
    return status.st_mode & 0666;
}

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
    const SetLock held(base);
    const FolderRules rules = FolderRules::Of(base.Folder());
    const mode_t mode = NewFileMode(sourceFd);
    {
        const std::int64_t segments = sourceSize > 0 ? (sourceSize - 1) / segmentBytes + 1 : 0;
        RefuseNamesTooLong(base, segments);
        OutputsAreNotInputs outputs(base, source.identity);
        InspectSegments(base, static_cast<std::int32_t>(segments), Probe::LookUp, outputs,
                        options.stop);
    }
    std::optional<struct stat> oldMainFile;
    std::optional<SplitChecksums> checksums;
    if (options.checksums) {
        if (std::string refusal = SplitChecksums::Refusal(base); !refusal.empty())
            return Refusal(std::move(refusal));
        RefuseProtected(base, ChecksumListName(base.Name()), ChecksumListName(base.Path()), rules);
        checksums.emplace(base, mode);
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
        oldMainFile = RemoveOldMainFile(base, rules);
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
            .mode = mode,
            .rules = rules,
        };
        const unsigned streams = options.streams > 0 ? options.streams : StreamsFor(segments);
        count = WriteSegments(segments, streams, feedback, options.stop, [&](std::int32_t number) {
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
        oldMainFile = RemoveOldMainFile(base, rules);
        RemoveOldChecksumList(base.Path());
    }
    // The hashes read the segments, not the source.
    current.reading.clear();
    if (checksums)
        checksums->SegmentsDone();
    current.writing = MainFileName(basePath);
    WriteMainFile(base, count, options.durable, oldMainFile ? &*oldMainFile : nullptr);
    current.writing.clear();
    if (checksums)
        checksums->Finish(options.durable);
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
