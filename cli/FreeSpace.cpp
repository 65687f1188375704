#include "FreeSpace.h"

#include "Parts.h"

#include <partwright/MainFile.h>
#include <partwright/Paths.h>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace partwright::cli {

namespace {

std::uint64_t RoundedUp(std::uint64_t bytes, std::uint64_t unit) {
    return (bytes + unit - 1) / unit * unit;
}

// What the segments of an earlier set, 1 up to count and without gaps, take
// on the disk; a segment with other names frees nothing when replaced.
std::uint64_t ReplacedBytes(const std::string& basePath, std::uint64_t count) {
    std::uint64_t bytes = 0;
    for (std::uint64_t number = 1; number <= count; ++number) {
        struct stat status;
        const std::string path = SegmentFileName(basePath, static_cast<std::int32_t>(number));
        if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
            break;
        if (status.st_nlink == 1)
            bytes += static_cast<std::uint64_t>(status.st_blocks) * 512;
    }
    return bytes;
}

} // namespace

std::optional<RoomShortfall> CheckRoom(const std::string& basePath, std::uint64_t sourceSize,
                                       std::int32_t segmentSize) {
    const std::string folder(FolderPart(basePath, kFolderDelimiters));
    const std::string shown = folder.empty() ? "." : folder;
    struct statvfs fileSystem;
    if (::statvfs(shown.c_str(), &fileSystem) != 0 || fileSystem.f_frsize == 0)
        return std::nullopt;
    const std::uint64_t unit = fileSystem.f_frsize;
    // Root may use the blocks that the file system keeps back from users.
    const std::uint64_t freeUnits = ::geteuid() == 0 ? fileSystem.f_bfree : fileSystem.f_bavail;

    const std::uint64_t segmentBytes = static_cast<std::uint64_t>(segmentSize) * 1024;
    const std::uint64_t count = SegmentCount(sourceSize, segmentSize);
    std::uint64_t needed = unit; // the main file
    if (count > 0) {
        const std::uint64_t last = sourceSize - (count - 1) * segmentBytes;
        needed += (count - 1) * RoundedUp(segmentBytes, unit) + RoundedUp(last, unit);
    }
    const std::uint64_t available = freeUnits * unit + ReplacedBytes(basePath, count);
    if (needed <= available)
        return std::nullopt;
    return RoomShortfall{shown, needed, available};
}

} // namespace partwright::cli
