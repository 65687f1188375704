#include "Buffer.h"
#include "Copy.h"
#include "File.h"
#include "HeldMainFile.h"
#include "OutOfMemory.h"
#include "Progress.h"
#include "System.h"

#include <partwright/Failure.h>
#include <partwright/MainFile.h>
#include <partwright/Operations.h>
#include <partwright/Paths.h>
#include <partwright/Text.h>

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <memory>

namespace partwright {

namespace {

// The first piece of a segment is read before the segment is created, so
// that the end of the source never leaves an empty segment behind.
constexpr std::int64_t kBufferSize = 128 * 1024;

constexpr std::int32_t kMostSegments = std::numeric_limits<std::int32_t>::max();

// A name that the main file's name line could not carry back to a join: the
// reader cuts at a colon or a backslash, a line break ends the line, and the
// line is trimmed.
bool NameCanBeJoined(std::string_view name) {
    if (name.empty() || Trim(name) != name)
        return false;
    return name.find_first_of(std::string_view(":\\\r\n", 4)) == std::string_view::npos;
}

// Removes the segment being written unless it was finished.
class UnfinishedSegment {
public:
    explicit UnfinishedSegment(const std::string& path) : m_path(path) {}
    UnfinishedSegment(const UnfinishedSegment&) = delete;
    UnfinishedSegment& operator=(const UnfinishedSegment&) = delete;
    ~UnfinishedSegment() {
        if (!m_finished)
            sys::System().unlink(AT_FDCWD, m_path.c_str());
    }
    void Finished() { m_finished = true; }

private:
    const std::string& m_path;
    bool m_finished = false;
};

// An earlier set of this base path stops being whole once its first segment
// is replaced, so its main file goes first.
void RemoveOldMainFile(const std::string& basePath) {
    const std::string path = MainFileName(basePath);
    // A join holds its main file with a shared lock until it is done: the
    // set must not change under it. Held alone until it has no name.
    const OpenedFile held = OpenForReading(path, Sharing::None);
    if (!held && held.reason == kInUseReason)
        throw EFCreateError(path, held.reason);
    RefuseReadOnlyMainFile(path);
    if (sys::System().unlink(AT_FDCWD, path.c_str()) == 0)
        return;
    // Nothing to remove, or nothing removable that the new set would not
    // fail on anyway (a folder of that name, a read-only file system, a name
    // too long: creating segment 1 or the main file reports it).
    if (errno == ENOENT || errno == EISDIR || errno == EROFS || errno == ENOTDIR ||
        errno == ENAMETOOLONG)
        return;
    throw EFCreateError(path, errno);
}

void FlushFolder(const std::string& basePath) {
    const File folder = OpenFolder(std::string(FolderPart(basePath, kFolderDelimiters)));
    // One flush of the file system holds every segment: far cheaper than
    // one fsync per segment.
    if (!folder.IsOpen() || sys::System().syncfs(folder.Fd()) != 0)
        throw EWriteError();
}

bool Split(const std::string& fileName, std::int32_t segmentSize, Feedback& feedback,
           const SplitOptions& options) {
    if (segmentSize <= 0) {
        feedback.ShowMessage(MessageKind::Error, texts::kSizeTooSmall);
        return false;
    }
    const std::int64_t segmentBytes = std::int64_t{segmentSize} * 1024;
    const std::int64_t firstPiece = std::min(segmentBytes, kBufferSize);
    const Buffer buffer = MakeBuffer(static_cast<std::size_t>(firstPiece));

    OpenedFile source = OpenForReading(fileName, Sharing::None);
    if (!source) {
        feedback.ShowMessage(MessageKind::Error, texts::kCantRead);
        return false;
    }
    if (!NameCanBeJoined(FileNamePart(fileName, kWriterDelimiters))) {
        feedback.ShowMessage(MessageKind::Error, texts::kNameCannotBeJoined);
        return false;
    }
    const std::int64_t sourceSize = source.size;
    const int sourceFd = source.file.Fd();
    // The main file's count is a signed 32-bit number.
    if ((sourceSize - 1) / segmentBytes >= kMostSegments) {
        feedback.ShowMessage(MessageKind::Error, texts::kTooManySegments);
        return false;
    }

    feedback.SetPosition(0);
    Copier copier(std::span<char>(buffer.get(), static_cast<std::size_t>(firstPiece)), true);
    std::int64_t nextNumber = 1;
    std::int64_t done = 0;
    for (;;) {
        const ssize_t got = ReadSome(sourceFd, buffer.get(), static_cast<std::size_t>(firstPiece));
        if (got < 0)
            throw EReadError();
        if (got == 0)
            break;

        if (nextNumber > kMostSegments)
            throw Failure(texts::kTooManySegments); // a source that grew while it was split
        if (nextNumber == 1)
            RemoveOldMainFile(fileName);
        const std::string segmentPath =
            SegmentFileName(fileName, static_cast<std::int32_t>(nextNumber));
        OpenedFile segment = CreateForWriting(segmentPath);
        if (!segment)
            throw EFCreateError(segmentPath, segment.reason);
        UnfinishedSegment unfinished(segmentPath);
        ++nextNumber;

        // What the source, as large as it was found, holds for this segment;
        // room for it is set aside at once where the kernel copies the rest.
        const std::int64_t expected =
            std::clamp<std::int64_t>(sourceSize - done, got, segmentBytes);
        const bool preallocated = expected > got && Preallocate(segment.file.Fd(), expected);

        if (!WriteAll(segment.file.Fd(), buffer.get(), static_cast<std::size_t>(got)))
            throw EWriteError();
        const std::int64_t segmentLength =
            got + copier.Copy(sourceFd, segment.file.Fd(), segmentBytes - got);
        // A source that shrank: no room may stay set aside beyond the end.
        if (preallocated && segmentLength < expected &&
            !TruncateTo(segment.file.Fd(), segmentLength))
            throw EWriteError();
        // The disk starts on each segment while the next is copied, so that
        // the one flush at the end has little left to wait for (and reports
        // what the disk could not store).
        if (options.durable)
            static_cast<void>(StartWriting(segment.file.Fd()));
        if (segment.file.Close() != 0)
            throw EWriteError();
        unfinished.Finished();

        done += segmentLength;
        // A source that was empty when opened and has grown since: each of
        // its segments is all of what was expected.
        StepProgress(feedback, sourceSize > 0 ? segmentLength * 100 / sourceSize : 100);
        feedback.BytesDone(static_cast<std::uint64_t>(done),
                           static_cast<std::uint64_t>(sourceSize));
    }

    if (options.durable && nextNumber > 1)
        FlushFolder(fileName);
    WriteMainFile(fileName, static_cast<std::int32_t>(nextNumber - 1), options.durable);
    source.file.Close();
    feedback.ShowMessage(MessageKind::Information, texts::kDone);
    return true;
}

} // namespace

bool SplitFile(const std::string& fileName, std::int32_t segmentSize, Feedback& feedback,
               const SplitOptions& options) {
    return ReportingOutOfMemory([&] { return Split(fileName, segmentSize, feedback, options); });
}

} // namespace partwright
