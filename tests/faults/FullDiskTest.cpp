// A full disk during a split and a join: RLIMIT_FSIZE, /dev/full and, as
// root, tmpfs file systems of a few pages or inodes. Every case checks what
// the user is told and what is left on disk.
#include "EngineCalls.h"
#include "SetCheck.h"
#include "SmallFileSystem.h"
#include "Support.h"

#include <partwright/Failure.h>
#include <partwright/MainFile.h>
#include <partwright/Operations.h>
#include <partwright/testing/FaultInjection.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace faults {
namespace {

using partwright::MainFileName;
using partwright::SegmentFileName;

std::string Slice(const std::string& bytes, int k, std::size_t segment) {
    return bytes.substr((k - 1) * segment, segment);
}

// Segment files 1..count hold their slices of the source.
void ExpectCompleteSegments(const std::string& base, const std::string& source, std::size_t segment,
                            int count) {
    for (int k = 1; k <= count; ++k)
        EXPECT_TRUE(FileHolds(SegmentFileName(base, k), Slice(source, k, segment)));
}

// Every segment file left in the folder is complete, and they run 1..n
// without a gap; gives n.
int ExpectOnlyCompleteSegmentsLeft(const std::string& base, const std::string& source,
                                   std::size_t segment) {
    int count = 0;
    while (Exists(SegmentFileName(base, count + 1)))
        ++count;
    ExpectCompleteSegments(base, source, segment, count);
    EXPECT_FALSE(Exists(SegmentFileName(base, count + 2))) << "a gap in the segments";
    return count;
}

std::vector<std::string> Names(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

TEST(FullDisk, SplitStoppedAtItsFirstSegmentLeavesNoMainFile) {
    TempFolder dir;
    const std::string base = dir / "src.bin";
    // An earlier set of eight segments: its main file must go, its segments
    // above the one being written must stay as they were.
    const std::string old = RandomBytes(8000, 1);
    WriteBytes(base, old);
    RecordingFeedback first;
    ASSERT_TRUE(CallSplit(base, 1, first).result);
    const std::string source = RandomBytes(5000, 2);
    WriteBytes(base, source);

    RecordingFeedback feedback;
    Ending ending;
    {
        FileSizeLimit limit(1000);
        ending = CallSplit(base, 1, feedback);
    }
    EXPECT_FALSE(ending.returned) << ending;
    EXPECT_EQ(ending.failure, "Stream write error");
    EXPECT_FALSE(feedback.ShowedInformation());
    EXPECT_FALSE(Exists(MainFileName(base)));
    // The segment being written never took its name: the old one keeps it.
    for (int k = 1; k <= 8; ++k)
        EXPECT_TRUE(FileHolds(SegmentFileName(base, k), Slice(old, k, 1024)));
    EXPECT_TRUE(FileHolds(base, source));
    EXPECT_EQ(ListFolder(dir.Path()).size(), 9u);
}

TEST(FullDisk, SplitStoppedAtTheMainFileKeepsItsSegments) {
    TempFolder dir;
    // A long name makes the main file (59 bytes and the name) larger than
    // the one segment.
    const std::string name(200, 'm');
    const std::string base = dir / name;
    const std::string source = RandomBytes(150, 3);
    WriteBytes(base, source);

    RecordingFeedback feedback;
    Ending ending;
    {
        FileSizeLimit limit(200);
        ending = CallSplit(base, 1, feedback);
    }
    EXPECT_FALSE(ending.returned) << ending;
    EXPECT_EQ(ending.failure, "Stream write error");
    EXPECT_FALSE(feedback.ShowedInformation());
    EXPECT_FALSE(Exists(MainFileName(base)));
    EXPECT_TRUE(FileHolds(SegmentFileName(base, 1), source));
    EXPECT_EQ(ListFolder(dir.Path()), Names({name, name + ".1.fss"}));
}

TEST(FullDisk, JoinThatRunsOutOfRoomLeavesTheOldFileAlone) {
    TempFolder dir;
    const std::string base = dir / "src.bin";
    WriteBytes(base, RandomBytes(5000, 4));
    RecordingFeedback split;
    ASSERT_TRUE(CallSplit(base, 1, split).result);
    const std::string before = "the file that had this name before";
    WriteBytes(base, before);
    const auto folderBefore = Snapshot(dir.Path());

    RecordingFeedback feedback;
    Ending ending;
    {
        FileSizeLimit limit(3000);
        ending = CallJoin(MainFileName(base), feedback);
    }
    EXPECT_FALSE(ending.returned) << ending;
    EXPECT_EQ(ending.failure, "Stream write error");
    EXPECT_FALSE(feedback.ShowedInformation());
    EXPECT_EQ(Snapshot(dir.Path()), folderBefore) << "a file was changed or left behind";
}

// A link at a segment's name is replaced by the segment, never written
// through: /dev/full stays as it is.
TEST(FullDisk, SegmentOnDevFull) {
    TempFolder dir;
    const std::string base = dir / "src.bin";
    const std::string source = RandomBytes(3000, 5);
    WriteBytes(base, source);
    ASSERT_EQ(symlink("/dev/full", SegmentFileName(base, 2).c_str()), 0);

    RecordingFeedback feedback;
    const Ending ending = CallSplit(base, 1, feedback);
    EXPECT_TRUE(ending.returned && ending.result) << ending;
    EXPECT_TRUE(SetHolds(base, source));
    struct stat st {};
    ASSERT_EQ(lstat(SegmentFileName(base, 2).c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << "the link is still there";
    ASSERT_EQ(stat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

// The same full disks through partwright-cli, which must not die of
// SIGXFSZ but say what failed, with exit status 2.
TEST(FullDisk, CliReportsEveryFullDisk) {
    struct Case {
        const char* what;
        std::size_t sourceSize;
        const char* command;
        long long limit;
        int completeSegments; // left after the failed split; -1 for a join
    };
    const Case cases[] = {
        {"split, segment 1", 5000, "split", 1000, 0},
        {"split, main file", 150, "split", 200, 1},
        {"join", 5000, "join", 3000, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder dir;
        const std::string name(200, 'm');
        const std::string base = dir / name;
        const std::string source = RandomBytes(c.sourceSize, 6);
        WriteBytes(base, source);
        std::vector<std::string> arguments{"split", "--size", "1", base};
        if (c.completeSegments < 0) {
            ASSERT_EQ(RunCli(arguments).exitCode, 0);
            WriteBytes(base, "before");
            arguments = {"join", MainFileName(base)};
        }
        const auto folderBefore = Snapshot(dir.Path());

        const Outcome outcome = RunCli(arguments, RunOptions().LimitFileSize(c.limit));
        EXPECT_EQ(outcome.exitCode, 2) << outcome;
        EXPECT_NE(outcome.err.find("Stream write error."), std::string::npos) << outcome;
        EXPECT_EQ(outcome.out.find("Done!!"), std::string::npos) << outcome;
        EXPECT_EQ(outcome.out.find("Complete!"), std::string::npos) << outcome;
        if (c.completeSegments < 0) {
            EXPECT_EQ(Snapshot(dir.Path()), folderBefore);
        } else {
            EXPECT_FALSE(Exists(MainFileName(base)));
            EXPECT_EQ(ExpectOnlyCompleteSegmentsLeft(base, source, 1024), c.completeSegments);
            EXPECT_TRUE(FileHolds(base, source));
        }
    }
}

// "Done!!" that cannot be printed is not a success the user ever saw.
TEST(FullDisk, CliWhoseOutputCannotBeWritten) {
    TempFolder dir;
    const std::string base = dir / "src.bin";
    const std::string source = RandomBytes(3000, 7);
    WriteBytes(base, source);
    const Outcome outcome = RunProgram(
        {"/bin/sh", "-c", "exec \"$0\" split --size 1 \"$1\" >/dev/full", CliPath(), base});
    EXPECT_EQ(outcome.signal, 0) << outcome;
    EXPECT_NE(outcome.exitCode, 0) << outcome;
    EXPECT_NE(outcome.err.find("No space left on device"), std::string::npos) << outcome;
    // The split itself was done and stays done.
    EXPECT_TRUE(SetHolds(base, source));
}

TEST(FullDisk, SplitOnAFullTmpfs) {
    SmallFileSystem fs("size=128k,mode=0755");
    if (!fs.Mounted())
        GTEST_SKIP() << fs.Why();
    const std::string base = fs / "src.bin";
    // 80 KiB of the 128: room for six segments of 8 KiB, not for ten.
    const std::string source = RandomBytes(80 * 1024, 8);
    WriteBytes(base, source);
    const auto usedBefore = fs.BytesUsed();

    RecordingFeedback feedback;
    const Ending ending = CallSplit(base, 8, feedback);
    EXPECT_FALSE(ending.returned) << ending;
    EXPECT_EQ(ending.failure, "Stream write error");
    EXPECT_FALSE(feedback.ShowedInformation());
    EXPECT_FALSE(Exists(MainFileName(base)));
    const int left = ExpectOnlyCompleteSegmentsLeft(base, source, 8 * 1024);
    EXPECT_GT(left, 0);
    EXPECT_LT(left, 10);
    EXPECT_EQ(ListFolder(fs.Path()).size(), static_cast<std::size_t>(left + 1));
    EXPECT_EQ(fs.BytesUsed(), usedBefore + left * 8 * 1024ull) << "space held by a lost file";
}

// Segments copied side by side fill a small medium as one stream does: the
// same whole segments, the same failure for the same segment, and an
// earlier set's segments from it on as they were. (Each stream's file takes
// room of its own while it is written; the segment that then finds none is
// made again alone.)
TEST(FullDisk, SideBySideOnAFullTmpfsLeavesWhatOneStreamLeaves) {
    struct Case {
        const char* what;
        std::int32_t earlierKB; // 0: no earlier set
    };
    const Case cases[] = {{"an empty medium", 0}, {"over an earlier set", 64}};
    TempFolder outside;
    const std::string source = RandomBytes(3 << 20, 12);
    WriteBytes(outside / "src.bin", source);
    ASSERT_EQ(mkdir((outside / "earlier").c_str(), 0755), 0);
    WriteBytes(outside / "earlier/src.bin", RandomBytes(1 << 20, 13));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        struct Outcome {
            std::string failure;
            std::map<std::string, std::string> files;
        };
        const auto run = [&](unsigned streams) {
            SmallFileSystem fs("size=2m,mode=0755");
            Outcome outcome;
            if (!fs.Mounted())
                return outcome;
            if (c.earlierKB > 0) {
                RecordingFeedback feedback;
                partwright::SplitOptions options{.outputFolder = fs.Path()};
                EXPECT_TRUE(partwright::SplitFile(outside / "earlier/src.bin", c.earlierKB,
                                                  feedback, options));
            }
            RecordingFeedback feedback;
            try {
                partwright::SplitFile(outside / "src.bin", 128, feedback,
                                      {.outputFolder = fs.Path(), .streams = streams});
            } catch (const partwright::Failure& failure) {
                outcome.failure = failure.Message();
            }
            outcome.files = Snapshot(fs.Path());
            return outcome;
        };
        const Outcome alone = run(1);
        if (alone.files.empty())
            GTEST_SKIP() << SmallFileSystem("size=2m").Why();
        EXPECT_EQ(alone.failure, "Stream write error");
        for (const unsigned streams : {2u, 8u}) {
            SCOPED_TRACE(std::to_string(streams) + " streams");
            const Outcome sideBySide = run(streams);
            EXPECT_EQ(sideBySide.failure, alone.failure);
            EXPECT_EQ(sideBySide.files.size(), alone.files.size());
            EXPECT_TRUE(sideBySide.files == alone.files) << "the folders differ";
        }
    }
}

TEST(FullDisk, SplitWithNoInodeLeftForTheMainFile) {
    // The root folder, the source and three segments use all five inodes.
    SmallFileSystem fs("size=1m,nr_inodes=5,mode=0755");
    if (!fs.Mounted())
        GTEST_SKIP() << fs.Why();
    const std::string base = fs / "src.bin";
    const std::string source = RandomBytes(3000, 9);
    WriteBytes(base, source);

    RecordingFeedback feedback;
    const Ending ending = CallSplit(base, 1, feedback);
    EXPECT_FALSE(ending.returned) << ending;
    EXPECT_EQ(ending.failure,
              "Cannot create file \"" + MainFileName(base) + "\". No space left on device");
    EXPECT_FALSE(feedback.ShowedInformation());
    EXPECT_FALSE(Exists(MainFileName(base)));
    ExpectCompleteSegments(base, source, 1024, 3);
    EXPECT_EQ(ListFolder(fs.Path()).size(), 4u);
}

TEST(FullDisk, JoinOnAFullTmpfsLeavesTheOldFileAndFreesItsSpace) {
    TempFolder outside;
    const std::string source = RandomBytes(40 * 1024, 10);
    WriteBytes(outside / "src.bin", source);
    RecordingFeedback split;
    ASSERT_TRUE(CallSplit(outside / "src.bin", 8, split).result);

    // 64 KiB: five segments of 8 KiB, the main file and an old file of
    // 4 KiB leave 16 KiB, not the 40 the join needs.
    SmallFileSystem fs("size=64k,mode=0755");
    if (!fs.Mounted())
        GTEST_SKIP() << fs.Why();
    const std::string base = fs / "src.bin";
    for (int k = 1; k <= 5; ++k)
        WriteBytes(SegmentFileName(base, k), *ReadBytes(SegmentFileName(outside / "src.bin", k)));
    WriteBytes(MainFileName(base), *ReadBytes(MainFileName(outside / "src.bin")));
    WriteBytes(base, RandomBytes(4096, 11));
    const auto before = Snapshot(fs.Path());
    const auto usedBefore = fs.BytesUsed();

    // Where the file system sets room aside, its refusal of the room for
    // the whole file stops the join before the copy; elsewhere the copy
    // finds the disk full.
    for (const bool roomSetAside : {true, false}) {
        SCOPED_TRACE(roomSetAside ? "room set aside" : "no room-setting");
        FaultInjection faults;
        if (!roomSetAside)
            faults.Calls().fallocate = [](int, int, off_t, off_t) {
                errno = EOPNOTSUPP;
                return -1;
            };
        RecordingFeedback feedback;
        const Ending ending = CallJoin(MainFileName(base), feedback);
        if (roomSetAside) {
            EXPECT_TRUE(ending.returned && !ending.result) << ending;
            EXPECT_TRUE(feedback.ShowedOnly(partwright::MessageKind::Error,
                                            partwright::texts::kCantRecreate));
            ASSERT_EQ(feedback.refusals.size(), 1u);
            EXPECT_EQ(feedback.refusals[0].cause, partwright::Cause::System(ENOSPC));
        } else {
            EXPECT_FALSE(ending.returned) << ending;
            EXPECT_EQ(ending.failure, "Stream write error");
        }
        EXPECT_FALSE(feedback.ShowedInformation());
        EXPECT_EQ(Snapshot(fs.Path()), before);
        EXPECT_EQ(fs.BytesUsed(), usedBefore) << "space held by a lost temporary file";
    }
}

} // namespace
} // namespace faults
