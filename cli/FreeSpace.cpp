#include "FreeSpace.h"

#include "Figures.h"
#include "Parts.h"

#include <partwright/Failure.h>
#include <partwright/FileSystemRoom.h>
#include <partwright/MainFile.h>
#include <partwright/Paths.h>

#include <sys/stat.h>

namespace partwright::cli {

namespace {

// Held at the top rather than wrapped around.
std::uint64_t RoundedUp(std::uint64_t bytes, std::uint64_t unit) {
    const std::uint64_t units = bytes / unit + (bytes % unit != 0 ? 1 : 0);
    return units > UINT64_MAX / unit ? UINT64_MAX : units * unit;
}

// What the segments of an earlier set, 1 up to count and without gaps, hold
// on the disk; a segment with other names frees nothing when replaced.
struct Replaced {
    std::uint64_t bytes = 0;
    std::uint64_t files = 0;
};

Replaced ReplacedSegments(const std::string& basePath, std::uint64_t count) {
    Replaced replaced;
    for (std::uint64_t number = 1; number <= count; ++number) {
        struct stat status;
        const std::string path = SegmentFileName(basePath, static_cast<std::int32_t>(number));
        if (!StatusOf(path, status, false) || !S_ISREG(status.st_mode))
            break;
        if (status.st_nlink == 1) {
            replaced.bytes += static_cast<std::uint64_t>(status.st_blocks) * 512;
            ++replaced.files;
        }
    }
    return replaced;
}

// Whether copies of pieces of segmentBytes each, from a file on device into
// the file system of room, share blocks: only within that file system, and
// only for pieces of whole blocks.
bool SharesBlocks(const FileSystemRoom& room, std::uint64_t device, std::uint64_t count,
                  std::uint64_t segmentBytes) {
    return room.sharesBlocks && room.device == device &&
           (count <= 1 || segmentBytes % room.unit == 0);
}

struct Needs {
    std::uint64_t bytes = 0;
    std::uint64_t files = 0;
};

std::optional<RoomShortfall> Compare(const std::string& folder, const FileSystemRoom& room,
                                     const Needs& needs, const Replaced& freed) {
    const std::uint64_t available = room.freeBytes + freed.bytes;
    if (needs.bytes > available)
        return RoomShortfall{folder, false, needs.bytes, available};
    if (room.freeFiles && needs.files > *room.freeFiles + freed.files)
        return RoomShortfall{folder, true, needs.files, *room.freeFiles + freed.files};
    return std::nullopt;
}

std::string Shown(std::string_view folder) {
    return folder.empty() ? "." : std::string(folder);
}

} // namespace

std::optional<RoomShortfall> CheckSplitRoom(const std::string& basePath, const SplitSource& source,
                                            std::int64_t segmentBytes, bool checksums,
                                            std::int32_t recoveryFiles) {
    const std::string folder = Shown(FolderPart(basePath, kFolderDelimiters));
    const auto room = RoomIn(folder);
    if (!room || room->unit == 0)
        return std::nullopt;
    const auto bytes = static_cast<std::uint64_t>(segmentBytes);
    const std::uint64_t count = SegmentCount(source.size, segmentBytes);
    Needs needs{room->unit, count + 1 + (checksums ? 1 : 0)}; // the main file's block
    if (count > 0 && !SharesBlocks(*room, source.device, count, bytes)) {
        const std::uint64_t last = source.size - (count - 1) * bytes;
        needs.bytes += (count - 1) * RoundedUp(bytes, room->unit) + RoundedUp(last, room->unit);
    }
    // Each recovery file: a header of 64 bytes and one segment size of parity.
    if (count > 0 && recoveryFiles > 0) {
        const auto files = static_cast<std::uint64_t>(recoveryFiles);
        needs.files += files;
        needs.bytes += files * RoundedUp(bytes + 64, room->unit);
    }
    return Compare(folder, *room, needs, ReplacedSegments(basePath, count));
}

std::optional<RoomShortfall> CheckJoinRoom(const std::string& mainFilePath,
                                           const std::string& outputFolder,
                                           const std::string& codePage) {
    std::optional<MainFileContents> contents;
    try {
        contents = ReadMainFile(mainFilePath, codePage);
    } catch (const Failure&) {
        return std::nullopt;
    }
    if (!contents || contents->segmentCount <= 0)
        return std::nullopt;
    // The set's size as every split writes it, segment 1's size for all but
    // the last: two look-ups for a hundred thousand segments. Segments of
    // other sizes or missing ones are the join's to report.
    const auto count = static_cast<std::uint64_t>(contents->segmentCount);
    struct stat first;
    struct stat last;
    if (!StatusOf(SegmentFileName(contents->recreatedPath, 1), first) || !S_ISREG(first.st_mode) ||
        !StatusOf(SegmentFileName(contents->recreatedPath, contents->segmentCount), last) ||
        !S_ISREG(last.st_mode))
        return std::nullopt;
    const auto segmentBytes = static_cast<std::uint64_t>(first.st_size);
    // A count line of 2147483647 with large segments can go beyond 64 bits.
    const std::uint64_t total =
        segmentBytes != 0 &&
                count - 1 > (UINT64_MAX - static_cast<std::uint64_t>(last.st_size)) / segmentBytes
            ? UINT64_MAX
            : (count - 1) * segmentBytes + static_cast<std::uint64_t>(last.st_size);
    const std::string folder =
        Shown(outputFolder.empty() ? FolderPart(contents->recreatedPath, kFolderDelimiters)
                                   : std::string_view(outputFolder));
    const auto room = RoomIn(folder);
    if (!room || room->unit == 0)
        return std::nullopt;
    Needs needs{0, 1};
    if (!SharesBlocks(*room, static_cast<std::uint64_t>(first.st_dev), count, segmentBytes))
        needs.bytes = RoundedUp(total, room->unit);
    return Compare(folder, *room, needs, {});
}

std::string ShortfallText(const RoomShortfall& shortfall, const char* what, const char* force) {
    std::string text =
        shortfall.files ? "Not enough free inodes for the " : "Not enough free space for the ";
    text.append(what).append(": it needs ");
    if (shortfall.files)
        text += std::to_string(shortfall.needed) + ", " + std::to_string(shortfall.available);
    else
        text += FormatBytes(shortfall.needed) + ", " + FormatBytes(shortfall.available);
    text += " free";
    if (force)
        text.append(" (").append(force).append(")");
    return text + ".";
}

} // namespace partwright::cli
