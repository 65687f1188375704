#include "Buffer.h"
#include "ChecksumList.h"
#include "Copy.h"
#include "CurrentFiles.h"
#include "File.h"
#include "HeldMainFile.h"
#include "MainFileWriter.h"
#include "OutOfMemory.h"
#include "Place.h"
#include "Progress.h"
#include "SplitChecksums.h"
#include "Stop.h"
#include "System.h"

#include <partwright/Failure.h>
#include <partwright/MainFile.h>
#include <partwright/Paths.h>
#include <partwright/SegmentSizes.h>
#include <partwright/Split.h>
#include <partwright/Text.h>
#include <partwright/Texts.h>

#include <fcntl.h>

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

// Removes the segment being written, named name in folder, unless it was
// finished.
class UnfinishedSegment {
public:
    UnfinishedSegment(int folder, const std::string& name) : m_folder(folder), m_name(name) {}
    UnfinishedSegment(const UnfinishedSegment&) = delete;
    UnfinishedSegment& operator=(const UnfinishedSegment&) = delete;
    ~UnfinishedSegment() {
        if (!m_finished)
            sys::System().unlink(m_folder, m_name.c_str());
    }
    void Finished() { m_finished = true; }

private:
    int m_folder;
    const std::string& m_name;
    bool m_finished = false;
};

// An earlier set of this base path stops being whole once its first segment
// is replaced, so its main file goes first.
void RemoveOldMainFile(const Place& base) {
    const std::string path = MainFileName(base.Path());
    const std::string name = MainFileName(base.Name());
    // A join holds its main file with a shared lock until it is done: the
    // set must not change under it. Held alone until it has no name.
    const OpenedFile held = OpenForReading(base.Folder(), name, Sharing::None);
    if (!held && held.cause.Kind() == CauseKind::InUse)
        throw EFCreateError(path, held.cause);
    RefuseReadOnlyMainFile(base.Folder(), name, path);
    if (sys::System().unlink(base.Folder(), name.c_str()) == 0)
        return;
    // Nothing to remove, or nothing removable that the new set would not
    // fail on anyway (a folder of that name, a read-only file system, a name
    // too long: creating segment 1 or the main file reports it).
    if (errno == ENOENT || errno == EISDIR || errno == EROFS || errno == ENOTDIR ||
        errno == ENAMETOOLONG)
        return;
    throw EFCreateError(path, errno);
}

void FlushFolder(const Place& base) {
    const File folder = base.FolderIsOpen() ? OpenFolderForReading(base.Folder()) : File();
    // One flush of the file system holds every segment: far cheaper than
    // one fsync per segment.
    if (!folder.IsOpen() || sys::System().syncfs(folder.Fd()) != 0)
        throw EWriteError(Cause::System(errno));
}

bool Split(const std::string& fileName, std::int32_t segmentSize, Feedback& feedback,
           const SplitOptions& options, CurrentFiles& current) {
    if (segmentSize < kSmallestSegmentSize) {
        feedback.ShowMessage(MessageKind::Error, texts::kSizeTooSmall);
        return false;
    }
    const std::int64_t segmentBytes = std::int64_t{segmentSize} * 1024;
    // The first piece of a segment is read before the segment is created, so
    // that the end of the source never leaves an empty segment behind.
    const std::int64_t firstPiece =
        std::min(segmentBytes, static_cast<std::int64_t>(kCopyBufferSize));
    const Buffer buffer = MakeBuffer(static_cast<std::size_t>(firstPiece));

    OpenedFile source = OpenForReading(fileName, Sharing::None);
    if (!source) {
        feedback.Refusing(fileName, source.cause);
        feedback.ShowMessage(MessageKind::Error, texts::kCantRead);
        return false;
    }
    if (!NameCanBeJoined(FileNamePart(fileName, kWriterDelimiters))) {
        feedback.ShowMessage(MessageKind::Error, texts::kNameCannotBeJoined);
        return false;
    }
    const std::int64_t sourceSize = source.size;
    const int sourceFd = source.file.Fd();
    current.reading = fileName;
    // The main file's count is a signed 32-bit number.
    if ((sourceSize - 1) / segmentBytes >= kMostSegments) {
        feedback.ShowMessage(MessageKind::Error, texts::kTooManySegments);
        return false;
    }

    const std::string basePath = SplitBasePath(fileName, options);
    const Place base(basePath);
    std::optional<SplitChecksums> checksums;
    if (options.checksums) {
        if (const std::string refusal = SplitChecksums::Refusal(base); !refusal.empty()) {
            feedback.ShowMessage(MessageKind::Error, refusal);
            return false;
        }
        checksums.emplace(base);
    }
    feedback.SetPosition(0);
    Copier copier(std::span<char>(buffer.get(), static_cast<std::size_t>(firstPiece)),
                  CopyStrategy::PipeWhereFaster, options.stop);
    std::int64_t nextNumber = 1;
    std::int64_t done = 0;
    for (;;) {
        StopIfAsked(options.stop);
        const ssize_t got = ReadSome(sourceFd, buffer.get(), static_cast<std::size_t>(firstPiece));
        if (got < 0)
            throw EReadError(Cause::System(errno));
        if (got == 0)
            break;

        if (nextNumber > kMostSegments)
            throw Failure(texts::kTooManySegments); // a source that grew while it was split
        if (nextNumber == 1) {
            RemoveOldMainFile(base);
            RemoveOldChecksumList(base.Path());
        }
        const auto number = static_cast<std::int32_t>(nextNumber);
        const std::string segmentPath = SegmentFileName(basePath, number);
        current.writing = segmentPath;
        // Named in its folder, a segment could take a path longer than the
        // system's limit, which no other program could then open by it.
        if (segmentPath.size() >= PATH_MAX)
            throw EFCreateError(segmentPath, ENAMETOOLONG);
        const std::string segmentName = SegmentFileName(base.Name(), number);
        OpenedFile segment = CreateForWriting(base.Folder(), segmentName);
        if (!segment)
            throw EFCreateError(segmentPath, segment.cause);
        UnfinishedSegment unfinished(base.Folder(), segmentName);
        ++nextNumber;

        // What the source, as large as it was found, holds for this segment;
        // room for it is set aside at once where the kernel copies the rest.
        const std::int64_t expected =
            std::clamp<std::int64_t>(sourceSize - done, got, segmentBytes);
        const bool preallocated = expected > got && Preallocate(segment.file.Fd(), expected);

        if (!WriteAll(segment.file.Fd(), buffer.get(), static_cast<std::size_t>(got)))
            throw EWriteError(Cause::System(errno));
        const std::int64_t segmentLength =
            got + copier.Copy(sourceFd, segment.file.Fd(), segmentBytes - got);
        // A source that shrank: no room may stay set aside beyond the end.
        if (preallocated && segmentLength < expected &&
            !TruncateTo(segment.file.Fd(), segmentLength))
            throw EWriteError(Cause::System(errno));
        // The disk starts on each segment while the next is copied, so that
        // the one flush at the end has little left to wait for (and reports
        // what the disk could not store).
        if (options.durable)
            static_cast<void>(StartWriting(segment.file.Fd()));
        if (const int closeError = segment.file.Close(); closeError != 0)
            throw EWriteError(Cause::System(closeError));
        unfinished.Finished();
        if (checksums)
            checksums->SegmentDone(number);

        done += segmentLength;
        // A source that was empty when opened and has grown since: each of
        // its segments is all of what was expected.
        StepProgress(feedback, sourceSize > 0 ? segmentLength * 100 / sourceSize : 100);
        feedback.BytesDone(static_cast<std::uint64_t>(done),
                           static_cast<std::uint64_t>(sourceSize));
    }

    // The flush of the whole file system concerns no one segment.
    current.writing.clear();
    if (options.durable && nextNumber > 1)
        FlushFolder(base);
    StopIfAsked(options.stop);
    // An empty source replaces no segment, but its main file replaces the
    // old one all the same.
    if (nextNumber == 1)
        RemoveOldChecksumList(base.Path());
    // The hashes read the segments, not the source.
    current.reading.clear();
    if (checksums)
        checksums->SegmentsDone();
    current.writing = MainFileName(basePath);
    WriteMainFile(base, static_cast<std::int32_t>(nextNumber - 1), options.durable);
    current.writing.clear();
    if (checksums)
        checksums->Finish(options.durable);
    source.file.Close();
    feedback.ShowMessage(MessageKind::Information, texts::kDone);
    return true;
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
    return ReportingOutOfMemory([&] {
        return NamingCurrentFiles(
            current, [&] { return Split(fileName, segmentSize, feedback, options, current); });
    });
}

} // namespace partwright
