// The CLI's look at the free space goes through the engine's table of system
// calls, as the operations' own calls do: the figures that the table gives
// decide, and figures it cannot have leave the split and the join to find
// out for themselves.
#include "FreeSpace.h"

#include <partwright/CodePages.h>
#include <partwright/MainFile.h>
#include <partwright/testing/FaultInjection.h>
#include <partwright/testing/Files.h>
#include <partwright/testing/TempFolder.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace partwright::cli {
namespace {

using testing::FaultInjection;

// A file system of 4 KiB blocks with two of them free and no count of files.
int TwoBlocksFree(int, struct statvfs* room) {
    std::memset(room, 0, sizeof *room);
    room->f_bsize = room->f_frsize = 4096;
    room->f_bavail = room->f_bfree = 2;
    return 0;
}

int NoFigures(int, struct statvfs*) {
    errno = EIO;
    return -1;
}

TEST(FreeSpaceCalls, TheTableGivesTheFiguresThatDecide) {
    const testing::TempFolder folder;
    const std::string base = folder / "data";
    testing::WriteBytes(base, testing::RandomBytes(3000, 7));
    const SplitSource source{3000, 0};
    FaultInjection faults;

    faults.Calls().fileSystemRoom = TwoBlocksFree;
    // Three segments and the main file take four blocks.
    const auto shortfall = CheckSplitRoom(base, source, 1024, false);
    ASSERT_TRUE(shortfall);
    EXPECT_EQ(shortfall->folder, folder.Path() + "/");
    EXPECT_FALSE(shortfall->files);
    EXPECT_EQ(shortfall->needed, 4u * 4096);
    EXPECT_EQ(shortfall->available, 2u * 4096);
    // One segment and the main file fit.
    EXPECT_FALSE(CheckSplitRoom(base, source, 4096, false));

    faults.Calls().fileSystemRoom = NoFigures;
    EXPECT_FALSE(CheckSplitRoom(base, source, 1024, false));
}

TEST(FreeSpaceCalls, AJoinWhoseSegmentCannotBeLookedUpIsLeftToTheJoin) {
    const testing::TempFolder folder;
    const std::string base = folder / "data";
    for (int number = 1; number <= 3; ++number)
        testing::WriteBytes(SegmentFileName(base, number), std::string(4096, 'x'));
    testing::WriteBytes(MainFileName(base), MainFileText("data", 3));
    FaultInjection faults;
    faults.Calls().fileSystemRoom = TwoBlocksFree;
    const auto shortfall = CheckJoinRoom(MainFileName(base), "", kDefaultCodePage);
    ASSERT_TRUE(shortfall);
    EXPECT_EQ(shortfall->needed, 3u * 4096);

    faults.Calls().statAt = [](int folder, const char* path, struct stat* status, int flags) {
        if (std::string(path).ends_with(".1.fss")) {
            errno = EIO;
            return -1;
        }
        return sys::RealSystem().statAt(folder, path, status, flags);
    };
    EXPECT_FALSE(CheckJoinRoom(MainFileName(base), "", kDefaultCodePage));
}

} // namespace
} // namespace partwright::cli
