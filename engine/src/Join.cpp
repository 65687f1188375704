#include "Buffer.h"
#include "Copy.h"
#include "File.h"
#include "HeldMainFile.h"
#include "OutOfMemory.h"
#include "PendingFile.h"
#include "Progress.h"
#include "System.h"

#include <partwright/Failure.h>
#include <partwright/MainFile.h>
#include <partwright/Operations.h>
#include <partwright/Paths.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace partwright {

namespace {

constexpr std::size_t kBufferSize = 128 * 1024;

// Up to this many segments, the check opens and locks each one, so that a
// segment that another process holds stops the join before anything is
// copied. A larger set is checked by looking each name up, which costs a
// third as much: with a hundred thousand segments the check would otherwise
// take longer than the copy. A segment that is locked, or that the system
// will not let us read for a reason its mode does not show, then stops the
// join when its turn comes, with the same failure, and nothing is left
// behind either.
constexpr std::int64_t kSegmentsOpenedByTheCheck = 1000;

// Whether the recreated file could take this name: not a folder's, not a
// file's that we may not write, and in a folder that we may write to.
bool CanRecreate(const std::string& path) {
    struct stat status;
    if (sys::System().lstat(path.c_str(), &status) == 0) {
        if (S_ISDIR(status.st_mode))
            return false;
        if (S_ISREG(status.st_mode) && sys::System().access(AT_FDCWD, path.c_str(), W_OK) != 0)
            return false;
    } else if (errno != ENOENT) {
        return false;
    }
    const std::string folder(FolderPart(path, kFolderDelimiters));
    return sys::System().access(AT_FDCWD, folder.empty() ? "." : folder.c_str(), W_OK | X_OK) == 0;
}

// Where the segments lie: their folder, opened once, so that each segment is
// found by its own name, not by its whole path again.
class SegmentFolder {
public:
    explicit SegmentFolder(const std::string& recreatedPath)
        : m_recreatedPath(recreatedPath),
          m_folder(OpenFolderForNames(std::string(FolderPart(recreatedPath, kFolderDelimiters)))),
          m_nameBase(m_folder.IsOpen() ? std::string(FileNamePart(recreatedPath, kFolderDelimiters))
                                       : recreatedPath),
          m_user(::geteuid()) {}

    // Opens segment k as the join needs it, or throws the open failure
    // naming it.
    OpenedFile Open(std::int64_t number) const {
        OpenedFile segment = OpenForReading(Fd(), Name(number), Sharing::None);
        if (!segment)
            throw EFOpenError(Path(number), segment.reason);
        return segment;
    }

    // The size of segment k, found without opening it, or throws the open
    // failure naming it.
    std::int64_t LookUp(std::int64_t number) const {
        std::int64_t size = 0;
        const std::string reason = LookUpForReading(Fd(), Name(number), m_user, size);
        if (!reason.empty())
            throw EFOpenError(Path(number), reason);
        return size;
    }

private:
    // A folder that cannot be opened now: each segment by its whole path.
    int Fd() const { return m_folder.IsOpen() ? m_folder.Fd() : AT_FDCWD; }
    std::string Name(std::int64_t number) const {
        return SegmentFileName(m_nameBase, static_cast<std::int32_t>(number));
    }
    std::string Path(std::int64_t number) const {
        return SegmentFileName(m_recreatedPath, static_cast<std::int32_t>(number));
    }

    const std::string& m_recreatedPath;
    File m_folder;
    std::string m_nameBase;
    uid_t m_user;
};

// The sum of the segments' sizes; throws for the first one that cannot be
// opened, before anything is created.
std::int64_t CheckSegments(const SegmentFolder& segments, std::int32_t count) {
    std::int64_t total = 0;
    for (std::int64_t number = 1; number <= count; ++number)
        total += count <= kSegmentsOpenedByTheCheck ? segments.Open(number).size
                                                    : segments.LookUp(number);
    return total;
}

// The new file keeps the permissions of a file it replaces.
bool TakePermissions(const std::string& path, int fd) {
    struct stat status;
    if (sys::System().lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return true;
    return sys::System().fchmod(fd, status.st_mode & 0777) == 0;
}

bool Join(const std::string& fileName, Feedback& feedback) {
    feedback.SetPosition(0);
    // Held to the end, so that no split of this set starts while we copy it.
    const HeldMainFile mainFile = ReadAndHoldMainFile(fileName);
    const auto& contents = mainFile.contents;
    if (!contents) {
        feedback.ShowMessage(MessageKind::Error, texts::kCorrupted);
        return false;
    }
    const std::string& recreatedPath = contents->recreatedPath;
    const std::int32_t count = contents->segmentCount;
    if (!CanRecreate(recreatedPath)) {
        feedback.ShowMessage(MessageKind::Error, texts::kCantRecreate);
        return false;
    }
    const SegmentFolder segments(recreatedPath);
    const std::int64_t total = CheckSegments(segments, count);

    const Buffer buffer = MakeBuffer(kBufferSize);
    int errorNumber = 0;
    PendingFile output =
        PendingFile::Create(std::string(FolderPart(recreatedPath, kFolderDelimiters)), errorNumber);
    if (!output.IsOpen()) {
        feedback.ShowMessage(MessageKind::Error, texts::kCantRecreate);
        return false;
    }

    // Room for the whole file, set aside at once: far cheaper than block by
    // block as the copy goes.
    const bool preallocated = total > 0 && Preallocate(output.Fd(), total);

    Copier copier(std::span<char>(buffer.get(), kBufferSize));
    std::int64_t done = 0;
    for (std::int64_t number = 1; number <= count; ++number) {
        OpenedFile segment = segments.Open(number);
        if (copier.Gather(segment.file.Fd(), output.Fd(), segment.size) < segment.size)
            throw EReadError();
        segment.file.Close();
        done += segment.size;
        StepProgress(feedback, 100 / count);
        feedback.BytesDone(static_cast<std::uint64_t>(done), static_cast<std::uint64_t>(total));
    }
    copier.Flush(output.Fd());

    // Segments that shrank since the check: no room may stay set aside.
    if (preallocated && done < total && !TruncateTo(output.Fd(), done))
        throw EWriteError();
    if (!TakePermissions(recreatedPath, output.Fd()) ||
        output.Commit(std::string(FileNamePart(recreatedPath, kFolderDelimiters))) != 0) {
        feedback.ShowMessage(MessageKind::Error, texts::kCantRecreate);
        return false;
    }
    feedback.ShowMessage(MessageKind::Information, texts::kComplete);
    return true;
}

} // namespace

bool JoinFile(const std::string& fileName, Feedback& feedback) {
    return ReportingOutOfMemory([&] { return Join(fileName, feedback); });
}

} // namespace partwright
