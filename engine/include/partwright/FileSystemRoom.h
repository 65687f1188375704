#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>

namespace partwright {

// What a file system has left for this process, for a program that compares
// it with what an operation is to write there.
struct FileSystemRoom {
    std::uint64_t unit = 0; // bytes in each of the blocks that it counts
    // Bytes this process may still fill: root may also fill the blocks that
    // ext4 keeps back from other users.
    std::uint64_t freeBytes = 0;
    // Files it may still make; none where it sets no limit (Btrfs, a tmpfs
    // without nr_inodes).
    std::optional<std::uint64_t> freeFiles;
    // A copy within it shares the blocks instead of writing new ones (XFS,
    // Btrfs), so that copied bytes take no room.
    bool sharesBlocks = false;
    std::uint64_t device = 0; // st_dev: which file system it is
};

// The room of the file system that holds the folder ("" is the current
// one), or of the file open as fd; nullopt, with errno set, where the
// system does not tell.
std::optional<FileSystemRoom> RoomIn(const std::string& folder);
std::optional<FileSystemRoom> RoomOf(int fd);

// stat, or lstat where followLink is false, through the engine's calls:
// false with errno set on failure.
bool StatusOf(const std::string& path, struct stat& status, bool followLink = true);

} // namespace partwright
