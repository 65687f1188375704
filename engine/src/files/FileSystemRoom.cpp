#include "files/File.h"
#include "files/Folders.h"
#include "files/Streams.h"
#include "files/System.h"

#include <partwright/FileSystemRoom.h>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace partwright {

std::optional<FileSystemRoom> RoomOf(int fd) {
    struct statvfs figures;
    struct stat status;
    if (sys::FileSystemRoom(fd, &figures) != 0 || sys::Fstat(fd, &status) != 0)
        return std::nullopt;
    FileSystemRoom room;
    room.unit = figures.f_frsize != 0 ? figures.f_frsize : figures.f_bsize;
    // Root may also fill the blocks that ext2, 3 and 4 keep back from users;
    // elsewhere the free blocks beyond the available ones are none that a
    // file may take (Btrfs counts room for its metadata's copies there).
    long type = 0;
    const bool reserveForRoot =
        ::geteuid() == 0 && sys::FileSystemType(fd, &type) == 0 && type == EXT4_SUPER_MAGIC;
    room.freeBytes =
        static_cast<std::uint64_t>(reserveForRoot ? figures.f_bfree : figures.f_bavail) * room.unit;
    // A file system that counts no files has no limit on them.
    if (figures.f_files != 0)
        room.freeFiles = ::geteuid() == 0 ? figures.f_ffree : figures.f_favail;
    room.sharesBlocks = SharesBlocks(fd);
    room.device = static_cast<std::uint64_t>(status.st_dev);
    return room;
}

std::optional<FileSystemRoom> RoomIn(const std::string& folder) {
    const auto opened = OpenFolderForNames(folder);
    if (!opened)
        return std::nullopt;
    return RoomOf(opened->Fd());
}

bool StatusOf(const std::string& path, struct stat& status, bool followLink) {
    return sys::StatAt(AT_FDCWD, path.c_str(), &status, followLink ? 0 : AT_SYMLINK_NOFOLLOW) == 0;
}

} // namespace partwright
