#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace partwright::cli {

struct RoomShortfall {
    std::string folder{};        // where the files would go, as the user would name it
    bool files = false;          // short of files (inodes), not of bytes
    std::uint64_t needed = 0;    // bytes or files that the operation would take there
    std::uint64_t available = 0; // those free there for us, and those it replaces
};

// The file to split: its size and the file system it lies on.
struct SplitSource {
    std::uint64_t size = 0;
    std::uint64_t device = 0;
};

// Compares what a split of source into segments of segmentBytes at
// basePath would take (each segment and the main file a file and its bytes,
// the checksum list one more file) with what the file system that holds
// basePath's folder has free. Segments of an earlier set at that base path,
// which the split replaces, count as free; bytes that the segments share
// with the source (XFS, Btrfs: the same file system, whole blocks) count as
// none. Nullopt when the set fits or when the figures cannot be had (the
// split then finds out itself).
std::optional<RoomShortfall> CheckSplitRoom(const std::string& basePath, const SplitSource& source,
                                            std::int64_t segmentBytes, bool checksums,
                                            std::int32_t recoveryFiles = 0);

// The same for a join of the main file at mainFilePath into outputFolder
// (empty: beside the main file): one new file of the set's bytes (every
// segment but the last of segment 1's size, as a split writes them), which
// count as none where the copy shares their blocks. The file it replaces
// goes only once the new one is whole, and so frees nothing. Nullopt also
// where the join would refuse of its own (a corrupted main file, a segment
// missing): it then says why. The name line is read in codePage, as the
// join reads it.
std::optional<RoomShortfall> CheckJoinRoom(const std::string& mainFilePath,
                                           const std::string& outputFolder,
                                           const std::string& codePage);

// The refusal's text: "Not enough free space for the set: it needs 164.0
// KiB, 96.0 KiB free", what being "set" or "file"; then " (" force ")" where
// force is given, and a full stop.
std::string ShortfallText(const RoomShortfall& shortfall, const char* what, const char* force);

} // namespace partwright::cli
