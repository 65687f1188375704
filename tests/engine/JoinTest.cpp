/*
 * Joins sets of segments in a temporary folder and checks what is left there: the bytes of the
 * file, the message, the positions of the bar and the names in the folder. Most sets are made by
 * hand with MakeSet, so that a test can choose segments no split would write; the last tests split
 * a real file first. A join can fail in two ways, and the fixture has a helper for each: it
 * returns false with a message, or it throws EFOpenError for a segment. Both helpers list the
 * folder before and after, so a file left behind by a failed join shows up.
 */
#include "Fixtures.h"

#include <partwright/Failure.h>
#include <partwright/MainFile.h>
#include <partwright/Operations.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace partwright {
namespace {

using testing::AsUnprivilegedUser;
using testing::ExpectFailure;
using testing::HeldLock;
using testing::OwnedByUnprivilegedUser;
using testing::RandomBytes;
using testing::RecordingFeedback;
using testing::TempFolderTest;

// Both a folder in the file's place and a lack of permission give this message, so the tests tell
// them apart by the cause in the refusal. The text is compared exactly, double spaces included.
constexpr const char* kCantRecreate = "Error:  Can't recreate file.  Please try again.";

class JoinTest : public TempFolderTest {
protected:
    // The refusals that the caller was told of, with their causes.
    std::vector<RecordingFeedback::Refusal> ExpectRefused(const std::string& mainFile,
                                                          const std::string& message) {
        // Names alone are compared, not contents, so a caller with an old file in place has to
        // read it again itself.
        const auto before = Names();
        RecordingFeedback feedback;
        EXPECT_FALSE(JoinFile(mainFile, feedback)) << mainFile;
        EXPECT_EQ(feedback.Message(), message) << mainFile;
        // A lone 0 means the bar was set to its start and no segment moved it.
        EXPECT_EQ(feedback.positions, std::vector<int>{0}) << mainFile;
        EXPECT_EQ(Names(), before) << mainFile;
        // The list is empty where the set itself is at fault, as with a corrupted main file or a
        // damaged segment. A file that can't be written gives one entry with its path and cause.
        return feedback.refusals;
    }

    // Checks that the join of the set of name fails on opening segment
    // number for reason, and leaves "the old file" of that name and the
    // folder as they were; beforeTheCopy: the failure comes before anything
    // is copied.
    // The failure carries the segment's path and the typed cause as well.
    void ExpectOpenFailure(const std::string& name, std::int32_t number, const std::string& reason,
                           Cause cause, bool beforeTheCopy) {
        SCOPED_TRACE(reason);
        const std::string base = Path(name);
        const auto before = Names();
        RecordingFeedback feedback;
        // Returning at all is a failure here, whether with true or false.
        try {
            JoinFile(MainFileName(base), feedback);
            ADD_FAILURE() << "no failure";
        } catch (const EFOpenError& failure) {
            EXPECT_EQ(failure.Message(),
                      "Cannot open file \"" + SegmentFileName(base, number) + "\". " + reason);
            EXPECT_EQ(failure.File(), SegmentFileName(base, number));
            EXPECT_TRUE(failure.Why() == cause) << failure.Why().Text();
        }
        // Where the failure comes at a segment's turn, the segments before it may have moved the
        // bar, so the positions are left unchecked.
        if (beforeTheCopy) {
            EXPECT_EQ(feedback.positions, std::vector<int>{0}) << "nothing was copied";
        }
        // The caller must have written exactly this text to the file before the call.
        EXPECT_EQ(Read(base), "the old file");
        EXPECT_EQ(Names(), before);
    }
};

TEST_F(JoinTest, CopiesTheSegmentsInOrderAndMovesTheBar) {
    struct Case {
        std::int32_t count;
        std::vector<int> positions;
    };
    // The bar moves by 100 / count + 1 in whole numbers and stops at 100. Three segments give
    // steps of 34, so 34, 68 and then 100 instead of 102; ten give steps of 11, so the ninth
    // reaches 99 and the tenth 100.
    const Case cases[] = {
        {1, {100}},
        {2, {51, 100}},
        {3, {34, 68, 100}},
        {4, {26, 52, 78, 100}},
        {10, {11, 22, 33, 44, 55, 66, 77, 88, 99, 100}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> segments;
        std::string whole;
        for (int k = 1; k <= c.count; ++k) {
            // The segments are equally long, as the join's rule on sizes asks, but each has its
            // own letter, so a swapped or repeated one would change the whole.
            segments.push_back(std::string(7, static_cast<char>('a' + k)));
            whole += segments.back();
        }
        RecordingFeedback feedback;
        ASSERT_TRUE(JoinFile(MakeSet("set" + std::to_string(c.count), segments), feedback));
        EXPECT_EQ(feedback.Message(), "Information: Complete!");
        EXPECT_EQ(feedback.positions.front(), 0);
        EXPECT_EQ(feedback.SegmentPositions(), c.positions) << c.count << " segments";
        EXPECT_EQ(Read(Path("set" + std::to_string(c.count))), whole);
        using Bytes = std::pair<std::uint64_t, std::uint64_t>;
        // The last report has both numbers at the full size, 21 and 21 for three segments of 7
        // bytes.
        EXPECT_EQ(feedback.bytes.back(), Bytes(whole.size(), whole.size()));
    }
}

TEST_F(JoinTest, MoreThanAHundredSegmentsMoveTheBarByOne) {
    RecordingFeedback feedback;
    ASSERT_TRUE(JoinFile(MakeSet("many", std::vector<std::string>(150, "x")), feedback));
    const auto positions = feedback.SegmentPositions();
    ASSERT_EQ(positions.size(), 150u);
    // With 150 segments 100 / 150 is 0, so the step is 1. Segment 100, at index 99, brings the bar
    // to 100, and the other 50 leave it there.
    EXPECT_EQ(positions[0], 1);
    EXPECT_EQ(positions[98], 99);
    EXPECT_EQ(positions[99], 100);
    EXPECT_EQ(positions[149], 100);
    EXPECT_EQ(Read(Path("many")), std::string(150, 'x'));
}

TEST_F(JoinTest, SegmentsAboveTheCountAreNotLookedAt) {
    RecordingFeedback feedback;
    // The count of 3 makes "gh" the last segment, which may be short. The fourth is longer than
    // segment 1 and would be refused as damaged if it were counted.
    ASSERT_TRUE(
        JoinFile(MakeSet("data", {"abc", "def", "gh", "ignored, and longer"}, 3), feedback));
    EXPECT_EQ(Read(Path("data")), "abcdefgh");
}

// Every split writes each segment but the last at segment 1's size and the
// last no larger, none empty: a set otherwise was cut short or padded on its
// way (a copy to a stick that was pulled out; a crash that left every segment
// empty), and its join would give a wrong file with "Complete!".
TEST_F(JoinTest, ASetNoSplitCanHaveWrittenIsRefusedBeforeAnything) {
    const auto damaged = [&](int k, const std::string& why) {
        return "Error: Segment \"" + SegmentFileName(Path("data"), k) + "\" is damaged: " + why;
    };
    const struct {
        const char* what;
        std::vector<std::string> segments;
        std::string message;
        // Segments are numbered from 1, so 0 can stand for none.
        int removed = 0; // a segment that is then missing
    } cases[] = {
        {"a middle segment cut short",
         {"abcd", "ab", "abcd", "a"},
         damaged(2, "it holds 2 bytes where segment 1 holds 4.")},
        {"a middle segment grown",
         {"abcd", "abcd", "abcde", "a"},
         damaged(3, "it holds 5 bytes where segment 1 holds 4.")},
        {"a middle segment of one byte",
         {"abcd", "a", "abcd"},
         damaged(2, "it holds 1 byte where segment 1 holds 4.")},
        {"the last segment larger than segment 1",
         {"abcd", "abcd", "abcde"},
         damaged(3, "it holds 5 bytes where segment 1 holds 4.")},
        {"a middle segment empty", {"abcd", "", "abcd"}, damaged(2, "it is empty.")},
        {"the last segment empty", {"abcd", "abcd", ""}, damaged(3, "it is empty.")},
        {"every segment empty, as after a crash", {"", "", ""}, damaged(1, "it is empty.")},
        {"the only segment empty", {""}, damaged(1, "it is empty.")},
        {"the first wrong one is named, a missing one after it matters not",
         {"abcd", "abcd", "a", "abcd", "ab"},
         damaged(3, "it holds 1 byte where segment 1 holds 4."),
         4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every row uses the name "data" with its own number of segments, so what the row before
        // left is cleared first.
        std::filesystem::remove_all(Folder());
        std::filesystem::create_directory(Folder());
        const std::string mainFile = MakeSet("data", c.segments);
        // The old file shows that a refusal comes before the file is replaced, which a comparison
        // of names would miss.
        Write(Path("data"), "the old file");
        if (c.removed != 0) {
            ASSERT_EQ(::unlink(SegmentFileName(Path("data"), c.removed).c_str()), 0);
        }
        EXPECT_TRUE(ExpectRefused(mainFile, c.message).empty());
        EXPECT_EQ(Read(Path("data")), "the old file");
    }
}

// The sets that a split writes: one segment, a whole multiple of the size,
// a short last segment, a last segment of one byte.
TEST_F(JoinTest, SetsThatASplitCouldWriteJoin) {
    const std::vector<std::string> sets[] = {
        {"abcd"}, {"a"}, {"abcd", "abcd"}, {"abcd", "abcd", "ab"}, {"abcd", "a"},
    };
    for (const auto& segments : sets) {
        std::string whole;
        for (const auto& segment : segments)
            whole += segment;
        SCOPED_TRACE(whole);
        RecordingFeedback feedback;
        // The folder isn't cleared between these sets. Each join replaces the file of the one
        // before, and a third segment left by a longer set lies above the count of a later,
        // shorter one.
        ASSERT_TRUE(JoinFile(MakeSet("data", segments), feedback)) << feedback.Message();
        EXPECT_EQ(Read(Path("data")), whole);
    }
}

TEST_F(JoinTest, ACountOfZeroOrLessGivesAnEmptyFile) {
    for (const std::int32_t count : {0, -3}) {
        const std::string name = "count" + std::to_string(count);
        Write(Path(name), "old contents");
        RecordingFeedback feedback;
        // A segment does exist here, so an empty result shows that the count decides and not what
        // is in the folder.
        ASSERT_TRUE(JoinFile(MakeSet(name, {"never read"}, count), feedback)) << count;
        EXPECT_EQ(feedback.Message(), "Information: Complete!");
        // No segment means no step: the bar stays at 0 even though the join completes.
        EXPECT_EQ(feedback.positions, std::vector<int>{0});
        EXPECT_EQ(Read(Path(name)), "") << count;
    }
}

TEST_F(JoinTest, ACorruptedMainFileChangesNothing) {
    // The text stops before the warning, the name line and the count.
    Write(Path("bad.fsm"), "File Splitter\r\nVersion 1.00\r\n");
    Write(Path("bad"), "kept");
    EXPECT_TRUE(ExpectRefused(Path("bad.fsm"), "Error: File is corrupted.").empty());
    EXPECT_EQ(Read(Path("bad")), "kept");
}

TEST_F(JoinTest, AnUnopenableSegmentFailsNamingItAndChangesNothing) {
    MakeSet("data", {"one", "two", "three"});
    const std::string base = Path("data");
    Write(base, "the old file");

    // Moved aside rather than deleted, so that the next case starts with segment 1 in place.
    ASSERT_EQ(::rename(SegmentFileName(base, 1).c_str(), Path("aside").c_str()), 0);
    ExpectOpenFailure("data", 1, "No such file or directory", Cause::System(ENOENT), true);
    ASSERT_EQ(::rename(Path("aside").c_str(), SegmentFileName(base, 1).c_str()), 0);

    ASSERT_EQ(::unlink(SegmentFileName(base, 3).c_str()), 0);
    ASSERT_EQ(::mkdir(SegmentFileName(base, 3).c_str(), 0777), 0);
    ExpectOpenFailure("data", 3, "Is a directory", Cause::System(EISDIR), true);

    // Segment 3 is still a folder at this point, so the failure must name the first segment that
    // can't be opened. A shared lock is enough to stop the join.
    HeldLock reader(SegmentFileName(base, 2), LOCK_SH);
    ExpectOpenFailure("data", 2, "The file is in use by another process", Cause::InUse(), true);
}

// A set of more than a thousand segments is checked by looking the names up:
// a missing, unreadable or wrong segment still stops the join before anything
// is copied; one that another process holds stops it when its turn comes.
// Either way the old file stays and nothing is left behind.
TEST_F(JoinTest, ALargeSetIsCheckedByNameAndAFailureChangesNothing) {
    std::vector<std::string> pieces;
    std::string whole;
    for (int k = 1; k <= 1500; ++k) {
        // Starting from 10000 keeps every number at five digits, so each piece is 6 bytes, from
        // "10001;" to "11500;". The sizes agree while the contents all differ.
        pieces.push_back(std::to_string(10000 + k) + ";");
        whole += pieces.back();
    }
    const std::string mainFile = MakeSet("data", pieces);
    const std::string base = Path("data");
    Write(base, "the old file");

    const std::string segment = SegmentFileName(base, 1200);
    ASSERT_EQ(::rename(segment.c_str(), Path("aside").c_str()), 0);
    ExpectOpenFailure("data", 1200, "No such file or directory", Cause::System(ENOENT), true);
    ASSERT_EQ(::mkdir(segment.c_str(), 0777), 0);
    ExpectOpenFailure("data", 1200, "Is a directory", Cause::System(EISDIR), true);
    // The folder has to go first, since a file can't be renamed over a folder.
    ASSERT_EQ(::rmdir(segment.c_str()), 0);
    ASSERT_EQ(::rename(Path("aside").c_str(), segment.c_str()), 0);
    // Mode 0200 allows writing but not reading. It doesn't hold root back, so the join below runs
    // as another user, who is given the folder and the old file so that the segment is the only
    // obstacle.
    ASSERT_EQ(::chmod(segment.c_str(), 0200), 0);
    OwnedByUnprivilegedUser(Folder());
    OwnedByUnprivilegedUser(base);
    {
        AsUnprivilegedUser user;
        ExpectOpenFailure("data", 1200, "Permission denied", Cause::System(EACCES), true);
    }
    ASSERT_EQ(::chmod(segment.c_str(), 0644), 0);
    {
        // Looking up the name doesn't reveal the lock, so the join meets it only after the 1199
        // segments before it.
        HeldLock reader(segment, LOCK_SH);
        ExpectOpenFailure("data", 1200, "The file is in use by another process", Cause::InUse(),
                          false);
    }
    // The sizes come from the lookups.
    const std::string piece = Read(SegmentFileName(base, 1300));
    // Segment 1300 is a middle one, so a single byte more than segment 1 is enough for a refusal.
    Write(SegmentFileName(base, 1300), piece + "!");
    EXPECT_TRUE(ExpectRefused(mainFile, "Error: Segment \"" + SegmentFileName(base, 1300) +
                                            "\" is damaged: it holds 7 bytes where segment 1 "
                                            "holds 6.")
                    .empty());
    Write(SegmentFileName(base, 1300), piece);

    RecordingFeedback feedback;
    // This join succeeds only if each case above put its segment back as it was.
    ASSERT_TRUE(JoinFile(mainFile, feedback));
    EXPECT_EQ(Read(base), whole);
}

TEST_F(JoinTest, ANameThatCannotBeWrittenIsRefusedBeforeTheSegmentsAreSought) {
    // No segment exists: the name is judged first.
    ASSERT_EQ(::mkdir(Path("folder").c_str(), 0777), 0);
    using Refusals = std::vector<RecordingFeedback::Refusal>;
    // Only the main file is made, with a count of 2. Had the segments been sought first, the join
    // would have thrown for segment 1 instead of returning false.
    EXPECT_EQ(ExpectRefused(MakeSet("folder", {}, 2), kCantRecreate),
              (Refusals{{Path("folder"), Cause::System(EISDIR)}}));

    Write(Path("read-only"), "kept");
    ASSERT_EQ(::chmod(Path("read-only").c_str(), 0444), 0);
    const std::string readOnlySet = MakeSet("read-only", {"new"});
    const std::string lockedFolderSet = MakeSet("new", {"new"});
    // Names lists what exists now, so both sets have to be made before this loop and before the
    // folder is closed to writing.
    for (const auto& name : Names())
        OwnedByUnprivilegedUser(Path(name));
    OwnedByUnprivilegedUser(Folder());
    {
        AsUnprivilegedUser user;
        // The folder can still be written here, so it is the old file's own mode that causes the
        // refusal.
        EXPECT_EQ(ExpectRefused(readOnlySet, kCantRecreate),
                  (Refusals{{Path("read-only"), Cause::System(EACCES)}}));
        ASSERT_EQ(::chmod(Folder().c_str(), 0555), 0);
        // No file of this name exists yet. The folder is what forbids it, but the refusal names
        // the file that was to be created.
        EXPECT_EQ(ExpectRefused(lockedFolderSet, kCantRecreate),
                  (Refusals{{Path("new"), Cause::System(EACCES)}}));
        // Opened again while still the unprivileged user, who owns the folder and so may change
        // its mode.
        ASSERT_EQ(::chmod(Folder().c_str(), 0755), 0);
    }
    EXPECT_EQ(Read(Path("read-only")), "kept");
}

TEST_F(JoinTest, TheNewFileKeepsThePermissionsOfTheFileItReplaces) {
    Write(Path("private"), "old");
    ASSERT_EQ(::chmod(Path("private").c_str(), 0640), 0);
    RecordingFeedback feedback;
    ASSERT_TRUE(JoinFile(MakeSet("private", {"new"}), feedback));
    struct stat status;
    ASSERT_EQ(::stat(Path("private").c_str(), &status), 0);
    // The mask drops the file type from st_mode and keeps the permission bits.
    EXPECT_EQ(status.st_mode & 07777, 0640u);

    // The umask can be read only by setting another, so it is put back at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ASSERT_TRUE(JoinFile(MakeSet("fresh", {"new"}), feedback));
    ASSERT_EQ(::stat(Path("fresh").c_str(), &status), 0);
    // A file that replaces nothing gets the usual mode: with a umask of 022 that is 0644.
    EXPECT_EQ(status.st_mode & 07777, 0666u & ~mask);
}

TEST_F(JoinTest, ASymbolicLinkOfThatNameIsReplacedNotWrittenThrough) {
    Write(Path("target"), "target");
    ASSERT_EQ(::symlink("target", Path("link").c_str()), 0);
    RecordingFeedback feedback;
    ASSERT_TRUE(JoinFile(MakeSet("link", {"new"}), feedback));
    // is_symlink looks at the name itself and doesn't follow it. Writing through the link would
    // have left it in place and put "new" into the target.
    EXPECT_FALSE(std::filesystem::is_symlink(Path("link")));
    EXPECT_EQ(Read(Path("link")), "new");
    EXPECT_EQ(Read(Path("target")), "target");
}

// At every number of streams and any segment size, whole KB or not: no set
// that a split writes is refused by the join's rule on segment sizes.
TEST_F(JoinTest, SplitThenJoinGivesBackTheSameBytes) {
    for (const std::size_t size : {0u, 1u, 1023u, 1024u, 1025u, 3000u, 3072u, 300000u}) {
        for (const std::int64_t segmentBytes : {1, 1000, 1024, 3 * 1024, 100000, 200 * 1024}) {
            // A segment a byte: the small files say it all.
            if (segmentBytes == 1 && size > 1025)
                continue;
            for (const unsigned streams : {0u, 1u, 8u}) {
                SCOPED_TRACE(std::to_string(size) + " bytes at " + std::to_string(segmentBytes) +
                             " bytes, " + std::to_string(streams) + " streams");
                const std::string bytes =
                    RandomBytes(size, static_cast<std::uint32_t>(size * 1000 + segmentBytes));
                // The space and the letters outside ASCII take the name through the main file and
                // back as well.
                const std::string base = Path("r\xc3\xa9sum\xc3\xa9 final.bin");
                Write(base, bytes);
                RecordingFeedback splitting, joining;
                SplitOptions options;
                options.streams = streams;
                ASSERT_TRUE(SplitFileBytes(base, segmentBytes, splitting, options));
                // With the original gone, the bytes read below can only come from the join.
                ASSERT_EQ(::unlink(base.c_str()), 0);
                ASSERT_TRUE(JoinFile(MainFileName(base), joining)) << joining.Message();
                EXPECT_EQ(Read(base), bytes);
                // Rounds up: 3000 bytes at 1024 give 4023 / 1024, which is 3 segments. The main
                // file and the joined file make 5 names. An empty file has no segments, so 2 names
                // remain.
                const auto segments = static_cast<std::size_t>(
                    (static_cast<std::int64_t>(size) + segmentBytes - 1) / segmentBytes);
                EXPECT_EQ(Names().size(), segments + 2) << "nothing left behind";
                std::filesystem::remove_all(Folder());
                std::filesystem::create_directory(Folder());
            }
        }
    }
}

TEST_F(JoinTest, RelativePathsWorkInTheCurrentFolder) {
    // The current folder belongs to the whole process. The results are kept and checked only after
    // it is restored, so that a failed check can't leave later tests in a folder that is removed.
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(Folder());
    // At 1 KB a segment, 2500 bytes make segments of 1024, 1024 and 452 bytes, the three listed at
    // the end.
    Write("data", Pattern(2500));
    RecordingFeedback splitting, joining;
    const bool split = SplitFile("data", 1, splitting);
    const bool joined = JoinFile("data.fsm", joining);
    std::filesystem::current_path(previous);
    EXPECT_TRUE(split);
    EXPECT_TRUE(joined);
    EXPECT_EQ(Read(Path("data")), Pattern(2500));
    EXPECT_EQ(Names(), (std::vector<std::string>{"data", "data.1.fss", "data.2.fss", "data.3.fss",
                                                 "data.fsm"}));
}

} // namespace
} // namespace partwright
