/*
 * Runs the split on small files in a temporary folder and checks the set it leaves, the progress
 * it reports and the ways it refuses. Successful splits go through the ExpectSplit helpers, which
 * compare segments, main file, folder listing and bar with worked-out values for several stream
 * counts. Refusals come in two forms: an Error message with a false result, checked by
 * ExpectRefused, and an EFCreateError for an output name that cannot be used. Tests of either form
 * compare the folder before and after where the split must stop before it changes anything.
 */
#include "Fixtures.h"

#include <partwright/Failure.h>
#include <partwright/MainFile.h>
#include <partwright/Operations.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <climits>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace partwright {
namespace {

using testing::AsUnprivilegedUser;
using testing::Exists;
using testing::ExpectFailure;
using testing::HeldLock;
using testing::OwnedByUnprivilegedUser;
using testing::RecordingFeedback;
using testing::TempFolderTest;

// One text serves whatever the cause; the cause itself reaches the caller through the recorded
// refusals.
constexpr const char* kCantRead = "Error: Can't read file specified.  Try again.";

// The two public entry points, by KB and by bytes, are wrapped as a SplitCall so that one routine
// can check both.
class SplitTest : public TempFolderTest {
protected:
    // Splits a fresh file of size bytes and checks that its segments hold its
    // bytes in pieces of segmentKB and that the main file counts them; as
    // the split decides, and with segments copied three at a time.
    void ExpectSplit(std::size_t size, std::int32_t segmentKB,
                     const std::vector<std::size_t>& lengths, const std::vector<int>& positions) {
        for (const unsigned streams : {0u, 3u})
            ExpectSplit(size, std::to_string(segmentKB) + " KB", lengths, positions, streams,
                        [segmentKB](const std::string& base, Feedback& feedback,
                                    const SplitOptions& options) {
                            return SplitFile(base, segmentKB, feedback, options);
                        });
    }

    // The same in segments of segmentBytes, which need not be whole KB; the
    // bar is only seen to end full.
    void ExpectSplitBytes(std::size_t size, std::int64_t segmentBytes,
                          const std::vector<std::size_t>& lengths) {
        for (const unsigned streams : {1u, 3u})
            ExpectSplit(size, std::to_string(segmentBytes) + " bytes", lengths, std::nullopt,
                        streams,
                        [segmentBytes](const std::string& base, Feedback& feedback,
                                       const SplitOptions& options) {
                            return SplitFileBytes(base, segmentBytes, feedback, options);
                        });
    }

    using SplitCall = std::function<bool(const std::string&, Feedback&, const SplitOptions&)>;

    // Shared check behind the two helpers above. It expects lengths to list the segments in order,
    // and positions to hold the bar after each segment, or nullopt where only the final value
    // matters. It starts from and leaves an empty folder, since the listing is compared name for
    // name.
    void ExpectSplit(std::size_t size, const std::string& segmentSize,
                     const std::vector<std::size_t>& lengths,
                     const std::optional<std::vector<int>>& positions, unsigned streams,
                     const SplitCall& split) {
        SCOPED_TRACE(std::to_string(size) + " bytes at " + segmentSize + ", " +
                     std::to_string(streams) + " streams");
        const std::string base = Path("data.bin");
        const std::string bytes = Pattern(size);
        Write(base, bytes);
        RecordingFeedback feedback;
        ASSERT_TRUE(split(base, feedback, SplitOptions{.streams = streams}));
        EXPECT_EQ(feedback.Message(), "Information: Done!!");
        // The bar has to be set to 0 even for an empty file, which then shows no segment positions
        // at all.
        EXPECT_EQ(feedback.positions.front(), 0);
        const std::vector<int> shown = feedback.SegmentPositions();
        if (positions) {
            EXPECT_EQ(shown, *positions);
        } else if (!lengths.empty()) {
            EXPECT_EQ(shown.back(), 100);
        }
        // One repaint is due for each segment, so an empty file gets none.
        EXPECT_EQ(feedback.repaints, static_cast<int>(lengths.size()));

        std::vector<std::string> names = {"data.bin", "data.bin.fsm"};
        std::size_t offset = 0;
        // Segment names count from 1 while lengths counts from 0, hence the k - 1.
        for (std::size_t k = 1; k <= lengths.size(); ++k) {
            const std::string segment = Read(SegmentFileName(base, static_cast<std::int32_t>(k)));
            EXPECT_EQ(segment, bytes.substr(offset, lengths[k - 1])) << "segment " << k;
            offset += lengths[k - 1];
            names.push_back("data.bin." + std::to_string(k) + ".fss");
        }
        // Guards the case as well as the split: lengths that do not add up to size would leave
        // bytes unchecked.
        EXPECT_EQ(offset, size);
        // The main file is written even when there are no segments, and then counts 0.
        EXPECT_EQ(Read(MainFileName(base)),
                  MainFileText(base, static_cast<std::int32_t>(lengths.size())));
        // The names were added in number order, but in text order "data.bin.10.fss" comes before
        // "data.bin.2.fss" and the main file after the segments.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(Names(), names);
        using Bytes = std::pair<std::uint64_t, std::uint64_t>;
        if (!lengths.empty()) {
            // The last byte report must have both of its counts at the file's size.
            EXPECT_EQ(feedback.bytes.back(), Bytes(size, size));
        }
        // Segments left from this run would show up as extra names in the next one, which uses the
        // same base name.
        std::filesystem::remove_all(Folder());
        std::filesystem::create_directory(Folder());
    }

    // Checks that a split of path failed with the Error box text and
    // created or changed nothing; gives the refusals the caller was told of.
    std::vector<RecordingFeedback::Refusal>
    ExpectRefused(const std::string& path, std::int32_t segmentKB, const std::string& message) {
        // Taken just before the split, so files that a test made earlier do not count as changes.
        const auto before = Names();
        RecordingFeedback feedback;
        EXPECT_FALSE(SplitFile(path, segmentKB, feedback)) << path;
        EXPECT_EQ(feedback.Message(), message) << path;
        EXPECT_TRUE(feedback.positions.empty()) << path << ": the bar was moved";
        EXPECT_EQ(Names(), before) << path;
        return feedback.refusals;
    }
};

// The expected positions fit a step of 100 * segment bytes / size, rounded down, plus 1 for each
// segment, capped at 100. For 3000 bytes at 1 KB that is 34 + 1 = 35, then 70, then 105 cut to
// 100; for 2048 bytes it is 51, then 102 cut to 100. One byte more lowers the step to 50, so 2049
// bytes fill the bar at the second of three segments.
TEST_F(SplitTest, SegmentsAndProgress) {
    ExpectSplit(0, 1, {}, {});
    ExpectSplit(500, 1, {500}, {100});
    ExpectSplit(2048, 1, {1024, 1024}, {51, 100});
    ExpectSplit(2049, 1, {1024, 1024, 1}, {50, 100, 100});
    ExpectSplit(3000, 1, {1024, 1024, 952}, {35, 70, 100});
    // Segments larger than the copy buffer, and sizes whose byte count does
    // not fit in 32 bits.
    ExpectSplit(300000, 200, {204800, 95200}, {69, 100});
    // 2097152 KB is 2147483648 bytes, one more than a signed 32-bit number holds.
    ExpectSplit(600000, 2097152, {600000}, {100});
    ExpectSplit(10, 1000000000, {10}, {100});
}

// The main file records no size: any number of bytes cuts a set, every
// segment but the last holding as many.
TEST_F(SplitTest, SegmentsOfAnyNumberOfBytes) {
    // An empty file gives no segment, whatever the size asked for.
    ExpectSplitBytes(0, 1, {});
    ExpectSplitBytes(1, 1, {1});
    ExpectSplitBytes(3, 1, {1, 1, 1});
    ExpectSplitBytes(3000, 1000, {1000, 1000, 1000});
    ExpectSplitBytes(3001, 1000, {1000, 1000, 1000, 1});
    ExpectSplitBytes(999, 1000, {999});
    // Larger than the copy buffer, and tasks that each hold many segments.
    ExpectSplitBytes(300000, 100000, {100000, 100000, 100000});
    ExpectSplitBytes(250001, 100000, {100000, 100000, 50001});
    // 100017 bytes at 1000 make a hundred full segments and one of 17, a list too long to write
    // out.
    ExpectSplitBytes(100 * 1000 + 17, 1000, [] {
        std::vector<std::size_t> lengths(100, 1000);
        lengths.push_back(17);
        return lengths;
    }());
    // The KB entry is this one at 1024 bytes a KB.
    ExpectSplitBytes(2049, 1024, {1024, 1024, 1});
    // As large as the size's type holds: nothing overflows.
    ExpectSplitBytes(10, INT64_MAX, {10});
}

// 1 KB of 50 KB is 2 percent, and with the 1 added each segment moves the bar by 3. The 33rd
// segment reaches 99 and the 34th would reach 102, so it shows 100 and the bar stays full for the
// remaining 16.
TEST_F(SplitTest, ManySegmentsFillTheBarEarly) {
    RecordingFeedback feedback;
    Write(Path("fifty"), Pattern(50 * 1024));
    ASSERT_TRUE(SplitFile(Path("fifty"), 1, feedback));
    const auto positions = feedback.SegmentPositions();
    ASSERT_EQ(positions.size(), 50u);
    EXPECT_EQ(positions[32], 99);
    EXPECT_EQ(positions[33], 100) << "full after the 34th segment";
}

// The first split cuts 3000 bytes into 1024, 1024 and 952, the second into 2048 and 952. Segments
// 2 and 3 therefore end up with the same bytes, one new and one old, and only the main file's
// count of 2 tells that segment 3 is no longer part of the set.
TEST_F(SplitTest, ResplitWithALargerSizeLeavesHigherOldSegments) {
    const std::string base = Path("data");
    Write(base, Pattern(3000));
    RecordingFeedback first, second;
    ASSERT_TRUE(SplitFile(base, 1, first));
    ASSERT_TRUE(SplitFile(base, 2, second));
    EXPECT_EQ(Read(SegmentFileName(base, 1)), Pattern(2048));
    EXPECT_EQ(Read(SegmentFileName(base, 2)), Pattern(3000).substr(2048));
    EXPECT_EQ(Read(SegmentFileName(base, 3)), Pattern(3000).substr(2048)) << "left as it was";
    EXPECT_EQ(Read(MainFileName(base)), MainFileText(base, 2));
}

TEST_F(SplitTest, AReadOnlySourceSplits) {
    const std::string base = Path("read-only");
    Write(base, Pattern(1500));
    ASSERT_EQ(::chmod(base.c_str(), 0444), 0);
    // Root may open a file whatever its mode, so the split runs as another user. That user must
    // own the folder too, or it could not create the segments there.
    OwnedByUnprivilegedUser(base);
    OwnedByUnprivilegedUser(Folder());
    AsUnprivilegedUser user;
    RecordingFeedback feedback;
    EXPECT_TRUE(SplitFile(base, 1, feedback));
    EXPECT_EQ(Read(SegmentFileName(base, 2)), Pattern(1500).substr(1024));
}

TEST_F(SplitTest, ASourceThatCannotBeReadChangesNothing) {
    ASSERT_EQ(::mkdir(Path("folder").c_str(), 0777), 0);
    ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0666), 0);
    testing::MakeSocket(Path("socket"));
    Write(Path("held"), Pattern(10));
    Write(Path("secret"), Pattern(10));
    ASSERT_EQ(::chmod(Path("secret").c_str(), 0), 0);
    OwnedByUnprivilegedUser(Path("secret"));
    OwnedByUnprivilegedUser(Folder());
    // A shared lock is enough for the source to count as in use.
    HeldLock reader(Path("held"), LOCK_SH);
    // The caller is told which file and why, with the path as it was given.
    const std::pair<const char*, Cause> cases[] = {
        {"missing", Cause::System(ENOENT)}, {"folder", Cause::System(EISDIR)},
        {"folder/", Cause::System(EISDIR)}, {"fifo", Cause::NotRegular()},
        {"socket", Cause::NotRegular()},    {"held", Cause::InUse()},
    };
    using Refusals = std::vector<RecordingFeedback::Refusal>;
    // These run before the change of user; "secret" has to wait for it, because its mode 0 would
    // not keep root out.
    for (const auto& [name, cause] : cases)
        EXPECT_EQ(ExpectRefused(Path(name), 1, kCantRead), (Refusals{{Path(name), cause}})) << name;
    AsUnprivilegedUser user;
    EXPECT_EQ(ExpectRefused(Path("secret"), 1, kCantRead),
              (Refusals{{Path("secret"), Cause::System(EACCES)}}));
}

TEST_F(SplitTest, ASegmentSizeBelow1KBIsRefusedBeforeAnything) {
    Write(Path("data"), Pattern(10));
    // The last value is the smallest 32-bit integer, written as a difference because 2147483648
    // alone does not fit in an int.
    for (const std::int32_t size : {0, -1, -2147483647 - 1}) {
        ExpectRefused(Path("data"), size, "Error: Segment size must be at least 1 KB.");
        // The missing file gets the same message as the present one, so the size has to be judged
        // before the source is opened.
        ExpectRefused(Path("missing"), size, "Error: Segment size must be at least 1 KB.");
    }
}

TEST_F(SplitTest, ASegmentOfNoBytesIsRefusedBeforeAnything) {
    Write(Path("data"), Pattern(10));
    // The limit here is one byte, not 1 KB, but the message is the same as for the KB entry. The
    // smallest 64-bit value checks that a far negative size is refused like 0.
    for (const std::int64_t size : {std::int64_t{0}, std::int64_t{-1}, INT64_MIN}) {
        RecordingFeedback feedback;
        EXPECT_FALSE(SplitFileBytes(Path("data"), size, feedback));
        EXPECT_EQ(feedback.Message(), "Error: Segment size must be at least 1 KB.");
        EXPECT_EQ(Names(), std::vector<std::string>{"data"});
    }
}

TEST_F(SplitTest, ANameThatCouldNotBeJoinedAgainIsRefused) {
    const std::string refusal =
        "Error: This file name can't be split: a name with a colon, a backslash or a line break in "
        "it, or with a blank at either end, can't be joined again.  Rename the file and try again.";
    for (const char* name : {"a:b", "a\\b", "a\rb", "a\nb", " lead", "trail ", "tab\t", "\x01x"}) {
        // A control character at the start, as in "\x01x", is refused like a blank. The files pile
        // up in the folder, which does no harm because ExpectRefused takes a new listing for each
        // name.
        Write(Path(name), Pattern(10));
        EXPECT_TRUE(ExpectRefused(Path(name), 1, refusal).empty()) << "no one file is to blame";
    }
    // The file must open before its name is judged.
    ExpectRefused(Path("missing "), 1, kCantRead);
    // Blanks inside a name, and other letters, are fine.
    Write(Path("caf\xc3\xa9 au lait.txt"), Pattern(10));
    RecordingFeedback feedback;
    EXPECT_TRUE(SplitFile(Path("caf\xc3\xa9 au lait.txt"), 1, feedback));
}

// What the count foretells is refused before segment 1, so that the earlier
// set stays whole: a folder, a FIFO or a socket at a segment's name, which no
// new segment may replace. A link there is replaced, not followed.
TEST_F(SplitTest, WhatNoSegmentCanReplaceIsRefusedBeforeAnything) {
    // make puts the obstacle at the path it is given, and reason is the end of the failure text
    // expected for it.
    struct Case {
        const char* what;
        void (*make)(const std::string& path);
        const char* reason; // "" where the split goes through
    };
    const Case cases[] = {
        {"a folder", [](const std::string& path) { ASSERT_EQ(::mkdir(path.c_str(), 0777), 0); },
         "Is a directory"},
        {"a FIFO", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0); },
         "Not a regular file"},
        {"a socket", [](const std::string& path) { testing::MakeSocket(path); },
         "Not a regular file"},
        {"a link to a folder",
         [](const std::string& path) { ASSERT_EQ(::symlink("/", path.c_str()), 0); }, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(Folder());
        std::filesystem::create_directory(Folder());
        const std::string base = Path("data");
        Write(base, Pattern(3000));
        // 3000 bytes need three segments and the obstacle stands at the second. A split that met
        // it only on arrival would already have replaced segment 1, and the snapshot would show
        // it.
        Write(MainFileName(base), MainFileText(base, 9));
        Write(SegmentFileName(base, 1), "the earlier set");
        c.make(SegmentFileName(base, 2));
        const auto before = testing::Snapshot(Folder());
        RecordingFeedback feedback;
        if (*c.reason == '\0') {
            // The link leads to a folder, so reading the new bytes back under its name shows that
            // a regular file took the link's place.
            EXPECT_TRUE(SplitFile(base, 1, feedback));
            EXPECT_EQ(Read(SegmentFileName(base, 2)), Pattern(2048).substr(1024));
            continue;
        }
        ExpectFailure<EFCreateError>([&] { SplitFile(base, 1, feedback); },
                                     "Cannot create file \"" + SegmentFileName(base, 2) + "\". " +
                                         c.reason);
        EXPECT_EQ(testing::Snapshot(Folder()), before) << "something was changed";
        EXPECT_TRUE(feedback.positions.empty());
    }
}

TEST_F(SplitTest, ASegmentNameTooLongIsReportedForTheSegment) {
    // NAME_MAX is 255, so the source's 252 letters are allowed, but ".1.fss" brings the segment's
    // name to 258. The main file's name, at 256, would be too long as well; the failure must name
    // the segment.
    const std::string base = Path(std::string(NAME_MAX - 3, 'n'));
    Write(base, Pattern(10));
    RecordingFeedback feedback;
    ExpectFailure<EFCreateError>([&] { SplitFile(base, 1, feedback); },
                                 "Cannot create file \"" + SegmentFileName(base, 1) +
                                     "\". File name too long");
}

TEST_F(SplitTest, ASegmentHeldByAnotherProcessIsLeftAsItIs) {
    const std::string base = Path("data");
    Write(base, Pattern(3000));
    Write(SegmentFileName(base, 1), "held");
    // The lock is shared, as a mere reader's would be, and still keeps the split from replacing
    // the file.
    HeldLock reader(SegmentFileName(base, 1), LOCK_SH);
    RecordingFeedback feedback;
    ExpectFailure<EFCreateError>([&] { SplitFile(base, 1, feedback); },
                                 "Cannot create file \"" + SegmentFileName(base, 1) +
                                     "\". The file is in use by another process");
    EXPECT_EQ(Read(SegmentFileName(base, 1)), "held");
}

// An output name that leads to an input is refused before the old set is
// touched, with a text that says so, not "in use by another process".
TEST_F(SplitTest, AnOutputNameThatLeadsToAnInputIsRefusedBeforeAnything) {
    // name is the output name that becomes a link and target what it leads to, both relative to
    // the test folder. At 1 KB the 3000 bytes need segments 1 to 3, so each linked segment name is
    // one the split would write.
    struct Case {
        const char* what;
        std::string name;   // linked
        const char* target; // to this
        bool symbolic;
        const char* reason;
    };
    const Case cases[] = {
        {"segment 1, a hard link to the source", "data.1.fss", "data", false,
         "It is the file being split"},
        {"segment 3, a symbolic link to the source", "data.3.fss", "data", true,
         "It is the file being split"},
        {"the main file's name, a hard link to the source", "data.fsm", "data", false,
         "It is the file being split"},
        {"segment 2, a hard link to the old main file", "data.2.fss", "data.fsm", false,
         "It is the set's main file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(Folder());
        std::filesystem::create_directory(Folder());
        Write(Path("data"), Pattern(3000));
        // An old set lies there for the segment cases. Where the main file's own name is the link,
        // writing an old main file first would serve nothing.
        if (c.name != "data.fsm") {
            Write(Path("data.fsm"), MainFileText("data", 1));
            Write(Path("data.1.fss"), "the old set");
        }
        // Neither kind of link can be made over an existing name, so an old file there goes first;
        // removing a name that is not there is no error.
        std::filesystem::remove(Path(c.name));
        // The symbolic link stores the bare target, which is looked up from the link's own folder;
        // the hard link needs the full path to the file.
        ASSERT_EQ(c.symbolic ? ::symlink(c.target, Path(c.name).c_str())
                             : ::link(Path(c.target).c_str(), Path(c.name).c_str()),
                  0);
        const auto before = testing::Snapshot(Folder());
        RecordingFeedback feedback;
        ExpectFailure<EFCreateError>([&] { SplitFile(Path("data"), 1, feedback); },
                                     "Cannot create file \"" + Path(c.name) + "\". " + c.reason);
        EXPECT_EQ(testing::Snapshot(Folder()), before) << "something was changed";
        EXPECT_TRUE(feedback.positions.empty());
    }
}

// The durable option may change how the set is written but not what it holds: segment 3 still has
// the last 952 bytes and the main file counts 3.
TEST_F(SplitTest, DurableSplitGivesTheSameSet) {
    const std::string base = Path("data");
    Write(base, Pattern(3000));
    RecordingFeedback feedback;
    ASSERT_TRUE(SplitFile(base, 1, feedback, SplitOptions{.durable = true}));
    EXPECT_EQ(Read(SegmentFileName(base, 3)), Pattern(3000).substr(2048));
    EXPECT_EQ(Read(MainFileName(base)), MainFileText(base, 3));
}

} // namespace
} // namespace partwright
