// The CLI compares the free space (bytes and inodes) with what a split or a
// join writes before it creates anything, on tmpfs file systems of a few
// pages or inodes and on loop images of XFS and Btrfs (root only).
#include "SetCheck.h"
#include "SmallFileSystem.h"
#include "Support.h"

#include <partwright/MainFile.h>
#include <partwright/Messages.h>

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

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

// Segments of no whole number of KB take their own blocks each: 10,000
// bytes are three pages of 4 KiB, not the 16 KiB that 160 KiB / 10 KB makes.
TEST(FreeSpace, ASizeOfNoWholeKbIsCountedInItsOwnBlocks) {
    SmallFileSystem fs("size=256k,mode=0755");
    if (!fs.Mounted())
        GTEST_SKIP() << fs.Why();
    const std::string base = fs / "src.bin";
    WriteBytes(base, RandomBytes(160 * 1024, 64));
    const struct {
        const char* size;
        const char* needs;
    } cases[] = {
        {"10KB", "200.0 KiB"},   // 16 segments of 3 pages, a last of 3840 bytes, the main file
        {"1KB", "660.0 KiB"},    // 164 segments of a page each, the main file
        {"4096KB", "164.0 KiB"}, // one segment of the whole file
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.size);
        const Outcome refused = RunCli({"split", "--size", row.size, base});
        EXPECT_EQ(refused.exitCode, 1) << refused;
        EXPECT_EQ(refused.err, std::string("partwright-cli: Not enough free space for the set: it "
                                           "needs ") +
                                   row.needs +
                                   ", 96.0 KiB free (--force splits all the same).\n"
                                   "partwright-cli: '" +
                                   fs.Path() + "/': No space left on device\n")
            << refused;
        EXPECT_EQ(ListFolder(fs.Path()), std::vector<std::string>{"src.bin"});
    }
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

// The join needs room for the whole file where it goes; the file it replaces
// frees its room only once the new one is whole.
TEST(FreeSpace, AJoinThatCannotFitIsRefusedBeforeAnythingIsCreated) {
    SmallFileSystem fs("size=128k,mode=0755");
    if (!fs.Mounted())
        GTEST_SKIP() << fs.Why();
    TempFolder dir;
    const std::string base = dir / "src.bin";
    WriteBytes(base, RandomBytes(200 * 1024, 64));
    ASSERT_EQ(RunCli({"split", "--size", "20", base}).exitCode, 0);

    const Outcome refused = RunCli({"join", "-C", fs.Path(), MainFileName(base)});
    EXPECT_EQ(refused.exitCode, 1) << refused;
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err,
              "partwright-cli: Not enough free space for the file: it needs 200.0 KiB, 128.0 KiB "
              "free (--force joins all the same).\n"
              "partwright-cli: '" +
                  fs.Path() + "': No space left on device\n")
        << refused;
    EXPECT_TRUE(ListFolder(fs.Path()).empty());

    // --force skips the comparison, but the file system's own answer when
    // the join asks for the room is believed: refused before any copy.
    const Outcome forced = RunCli({"join", "--force", "-C", fs.Path(), MainFileName(base)});
    EXPECT_EQ(forced.exitCode, 1) << forced;
    EXPECT_EQ(forced.err,
              std::string("partwright-cli: ") + partwright::texts::kCantRecreate +
                  "\npartwright-cli: Not enough free space for the file: it needs 200.0 KiB, "
                  "128.0 KiB free.\n"
                  "partwright-cli: '" +
                  (fs / "src.bin") + "': No space left on device\n")
        << forced;
    EXPECT_TRUE(ListFolder(fs.Path()).empty());
    EXPECT_EQ(fs.BytesUsed(), 0u);
}

// Each segment, the main file and the checksum list take an inode; the
// join's file one. A tmpfs of 20 inodes has 19 free: its folder holds one.
TEST(FreeSpace, InodesAreCountedAsWellAsBytes) {
    struct Case {
        const char* what;
        int segments;
        bool checksums;
        int freeInodes; // left after the file system is mounted and filled
        std::string refusal;
    };
    const std::vector<Case> cases = {
        {"a set of one inode fewer than free", 18, false, 19, ""},
        {"the same set with its checksum list, one too many", 18, true, 19,
         "Not enough free inodes for the set: it needs 20, 19 free (--force splits all the "
         "same)."},
        {"one segment more than fits", 19, false, 19,
         "Not enough free inodes for the set: it needs 20, 19 free (--force splits all the "
         "same)."},
        {"a split where no inode is left", 1, false, 0,
         "Not enough free inodes for the set: it needs 2, 0 free (--force splits all the same)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SmallFileSystem fs("size=1m,nr_inodes=20,mode=0755");
        if (!fs.Mounted())
            GTEST_SKIP() << fs.Why();
        for (int filler = 0; filler < 19 - c.freeInodes; ++filler)
            WriteBytes(fs / ("filler" + std::to_string(filler)), "");
        TempFolder dir;
        const std::string source = dir / "src.bin";
        const std::string bytes = RandomBytes(static_cast<std::size_t>(c.segments) * 1024, 65);
        WriteBytes(source, bytes);
        std::vector<std::string> arguments = {"split", "--size", "1", "-C", fs.Path(), source};
        if (c.checksums)
            arguments.insert(arguments.begin() + 1, "--checksums");
        const auto before = Snapshot(fs.Path());
        const Outcome split = RunCli(arguments);
        if (c.refusal.empty()) {
            EXPECT_EQ(split.exitCode, 0) << split;
            EXPECT_TRUE(SetHolds(fs / "src.bin", bytes));
            continue;
        }
        EXPECT_EQ(split.exitCode, 1) << split;
        EXPECT_EQ(split.err, "partwright-cli: " + c.refusal + "\npartwright-cli: '" + fs.Path() +
                                 "/': No space left on device\n")
            << split;
        EXPECT_EQ(Snapshot(fs.Path()), before);
    }

    // A join where no inode is left.
    SmallFileSystem full("size=1m,nr_inodes=2,mode=0755");
    if (!full.Mounted())
        GTEST_SKIP() << full.Why();
    WriteBytes(full / "filler", "");
    TempFolder dir;
    const std::string base = dir / "src.bin";
    WriteBytes(base, "abc");
    ASSERT_EQ(RunCli({"split", base}).exitCode, 0);
    const Outcome join = RunCli({"join", "-C", full.Path(), MainFileName(base)});
    EXPECT_EQ(join.exitCode, 1) << join;
    EXPECT_EQ(join.err,
              "partwright-cli: Not enough free inodes for the file: it needs 1, 0 free (--force "
              "joins all the same).\n"
              "partwright-cli: '" +
                  full.Path() + "': No space left on device\n")
        << join;
}

// A file system of one kind on a loop device, for one test (root and its
// mkfs), sparse in a file of the given size.
class LoopFileSystem {
public:
    LoopFileSystem(const std::string& type, std::uintmax_t bytes) : m_path(m_folder / "fs") {
        const std::string mkfs = "/sbin/mkfs." + type;
        if (geteuid() != 0) {
            m_why = "a loop device needs root";
            return;
        }
        if (access(mkfs.c_str(), X_OK) != 0) {
            m_why = mkfs + " is not installed";
            return;
        }
        const std::string image = m_folder / "image";
        WriteBytes(image, "");
        std::filesystem::resize_file(image, bytes);
        std::vector<std::string> make = {mkfs, "-q"};
        if (type == "xfs")
            make.insert(make.end(), {"-m", "reflink=1"});
        make.push_back(image);
        const Outcome made = RunProgram(make);
        if (made.exitCode != 0 || mkdir(m_path.c_str(), 0755) != 0) {
            m_why = mkfs + " failed: " + made.err;
            return;
        }
        const Outcome mounted = RunProgram({"/bin/mount", "-o", "loop", image, m_path});
        if (mounted.exitCode != 0) {
            m_why = "this system refuses to mount a loop device: " + mounted.err;
            return;
        }
        m_mounted = true;
    }
    ~LoopFileSystem() {
        if (m_mounted && umount2(m_path.c_str(), 0) != 0)
            umount2(m_path.c_str(), MNT_DETACH);
    }
    LoopFileSystem(const LoopFileSystem&) = delete;
    LoopFileSystem& operator=(const LoopFileSystem&) = delete;

    bool Mounted() const { return m_mounted; }
    const std::string& Why() const { return m_why; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    TempFolder m_folder;
    std::string m_path;
    bool m_mounted = false;
    std::string m_why;
};

// Where the segments share the source's blocks (the same XFS or Btrfs, and
// segments of whole blocks), a set takes no room of its own, and neither
// does the file that a join makes of it there.
TEST(FreeSpace, CopiesThatShareBlocksNeedNoRoom) {
    struct Case {
        const char* type;
        std::uintmax_t imageBytes;
        std::size_t sourceBytes; // more than half of what is free
    };
    const std::vector<Case> cases = {
        {"xfs", 300ull << 20, 150u << 20},
        {"btrfs", 200ull << 20, 80u << 20},
    };
    std::string skipped;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        LoopFileSystem fs(c.type, c.imageBytes);
        if (!fs.Mounted()) {
            skipped += std::string(skipped.empty() ? "" : "; ") + c.type + ": " + fs.Why();
            continue;
        }
        const std::string base = fs / "src.bin";
        const std::string bytes = RandomBytes(c.sourceBytes, 66);
        WriteBytes(base, bytes);
        // Btrfs counts what is written as used only once it is on the disk.
        ::sync();

        // Segments that are not whole blocks are copied: they need room.
        const Outcome unaligned = RunCli({"split", "--size", "4097", base});
        EXPECT_EQ(unaligned.exitCode, 1) << unaligned;
        EXPECT_TRUE(unaligned.err.starts_with("partwright-cli: Not enough free space for the set"))
            << unaligned;

        const Outcome split = RunCli({"split", "--size", "4M", base});
        EXPECT_EQ(split.exitCode, 0) << split;
        EXPECT_TRUE(SetHolds(base, bytes));
        const Outcome join = RunCli({"join", MainFileName(base)});
        EXPECT_EQ(join.exitCode, 0) << join;
        EXPECT_TRUE(FileHolds(base, bytes));
    }
    if (!skipped.empty())
        GTEST_SKIP() << skipped;
}

} // namespace
} // namespace faults
