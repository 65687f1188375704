// The CLI compares the free space with what a set needs before a split, on
// tmpfs file systems of a few pages (root only).
#include "SetCheck.h"
#include "SmallFileSystem.h"
#include "Support.h"

#include <partwright/MainFile.h>

#include <gtest/gtest.h>

namespace faults {
namespace {

using partwright::MainFileName;
using partwright::SegmentFileName;

TEST(FreeSpace, ASplitThatCannotFitIsRefusedBeforeAnythingIsWritten) {
    SmallFileSystem fs("size=256k,mode=0755");
    if (!fs.Mounted())
        GTEST_SKIP() << fs.Why();
    const std::string base = fs / "src.bin";
    // 160 KiB of the 256: the set would need as much again.
    WriteBytes(base, RandomBytes(160 * 1024, 60));
    const auto before = Snapshot(fs.Path());

    const Outcome refused = RunCli({"split", "--size", "16", base});
    EXPECT_EQ(refused.exitCode, 1) << refused;
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err,
              "partwright-cli: Not enough free space for the set: it needs 164.0 KiB, 96.0 KiB "
              "free (--force splits all the same).\n"
              "partwright-cli: '" +
                  fs.Path() + "/': No space left on device\n")
        << refused;
    EXPECT_EQ(Snapshot(fs.Path()), before);

    // --force tries all the same, and the disk then fills up.
    const Outcome forced = RunCli({"split", "--force", "--size", "16", base});
    EXPECT_EQ(forced.exitCode, 2) << forced;
    EXPECT_TRUE(forced.err.starts_with("partwright-cli: Stream write error.\npartwright-cli: '" +
                                       base + "."))
        << forced;
    EXPECT_TRUE(forced.err.ends_with(".fss': No space left on device\n")) << forced;
    EXPECT_FALSE(Exists(MainFileName(base)));
}

TEST(FreeSpace, TheSegmentsThatASplitReplacesCountAsFree) {
    SmallFileSystem fs("size=256k,mode=0755");
    if (!fs.Mounted())
        GTEST_SKIP() << fs.Why();
    const std::string base = fs / "src.bin";
    const std::string source = RandomBytes(100 * 1024, 61);
    WriteBytes(base, source);
    ASSERT_EQ(RunCli({"split", "--size", "20", base}).exitCode, 0);
    // 200 KiB used, 56 free: a new set of 100 KiB fits only over the old one.
    const Outcome again = RunCli({"split", "--size", "25", base});
    EXPECT_EQ(again.exitCode, 0) << again;
    EXPECT_EQ(*ReadBytes(SegmentFileName(base, 4)), source.substr(75 * 1024));
    EXPECT_TRUE(ReadBytes(MainFileName(base))->ends_with("\r\n4\r\n"));
}

// The set goes to another file system: its free space is the one compared,
// and a join from there puts the file back on the first.
TEST(FreeSpace, AnOutputFolderOnAnotherFileSystem) {
    SmallFileSystem fs("size=256k,mode=0755");
    if (!fs.Mounted())
        GTEST_SKIP() << fs.Why();
    TempFolder dir;
    const std::string source = dir / "src.bin";
    WriteBytes(source, RandomBytes(300 * 1024, 62));
    const Outcome refused = RunCli({"split", "-C", fs.Path(), source});
    EXPECT_EQ(refused.exitCode, 1) << refused;
    EXPECT_TRUE(
        refused.err.ends_with("partwright-cli: '" + fs.Path() + "/': No space left on device\n"))
        << refused;
    EXPECT_TRUE(ListFolder(fs.Path()).empty());

    const std::string bytes = RandomBytes(100 * 1024, 63);
    WriteBytes(source, bytes);
    const Outcome split = RunCli({"split", "-s", "30", "-C", fs.Path(), source});
    EXPECT_EQ(split.exitCode, 0) << split;
    EXPECT_TRUE(SetHolds(fs / "src.bin", bytes));
    TempFolder back;
    const Outcome join = RunCli({"join", "-C", back.Path(), MainFileName(fs / "src.bin")});
    EXPECT_EQ(join.exitCode, 0) << join;
    EXPECT_TRUE(FileHolds(back / "src.bin", bytes));
    EXPECT_EQ(ListFolder(back.Path()), std::vector<std::string>{"src.bin"});
}

} // namespace
} // namespace faults
