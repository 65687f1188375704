// Files that change under a running operation: a segment that vanishes,
// shrinks, grows or becomes something else between the join's check and its
// copy, a segment of a set with a checksum list changed after the list was
// read, and a source that shrinks or grows while it is split. The changes
// are made from the progress callback, between two segments.
#include "EngineCalls.h"
#include "SetCheck.h"
#include "Support.h"
#include "Watchdog.h"

#include <partwright/ChecksumListName.h>
#include <partwright/MainFile.h>
#include <partwright/Operations.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>

namespace faults {
namespace {

using partwright::MainFileName;
using partwright::SegmentFileName;

// The folder but for the two segments that the cases change.
TreeSnapshot AllButTheChanged(TreeSnapshot folder) {
    for (const char* changed : {"src.bin.2.fss", "src.bin.3.fss"})
        folder.erase(changed);
    return folder;
}

TEST(ChangingFiles, SegmentChangedBetweenCheckAndCopy) {
    struct Case {
        const char* what;
        std::function<void(const std::string& segment)> change;
    };
    const Case cases[] = {
        {"vanishes", [](const std::string& s) { ASSERT_EQ(unlink(s.c_str()), 0); }},
        {"shrinks", [](const std::string& s) { ASSERT_EQ(truncate(s.c_str(), 300), 0); }},
        {"is emptied", [](const std::string& s) { ASSERT_EQ(truncate(s.c_str(), 0), 0); }},
        {"grows", [](const std::string& s) { AppendBytes(s, RandomBytes(700, 99)); }},
        {"becomes a FIFO",
         [](const std::string& s) {
             ASSERT_EQ(unlink(s.c_str()), 0);
             ASSERT_EQ(mkfifo(s.c_str(), 0644), 0);
         }},
        {"becomes a folder",
         [](const std::string& s) {
             ASSERT_EQ(unlink(s.c_str()), 0);
             ASSERT_EQ(mkdir(s.c_str(), 0755), 0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder dir;
        const std::string base = dir / "src.bin";
        const std::string source = RandomBytes(4000, 20);
        WriteBytes(base, source);
        RecordingFeedback split;
        ASSERT_TRUE(CallSplit(base, 1, split).result);
        const std::string before = "the file that had this name before";
        WriteBytes(base, before);
        const std::string segment2 = SegmentFileName(base, 2);

        RecordingFeedback feedback;
        std::string segmentsAsChanged;
        feedback.afterSegment = [&](int done) {
            if (done != 1)
                return;
            c.change(segment2);
            segmentsAsChanged = SegmentBytes(base, 4).value_or("");
        };
        const auto folderBefore = Snapshot(dir.Path());
        Ending ending;
        {
            Watchdog watchdog(30);
            ending = CallJoin(MainFileName(base), feedback);
        }
        ASSERT_GE(feedback.segmentsDone, 1) << ending;
        if (ending.returned && ending.result) {
            // Finished: the file is the segments end to end, as the join
            // found them when it copied each (or, where it held a segment
            // open from its check, as they were then).
            const auto recreated = ReadBytes(base).value_or("<missing>");
            EXPECT_TRUE(recreated == source ||
                        (!segmentsAsChanged.empty() && recreated == segmentsAsChanged))
                << "the recreated file holds " << recreated.size() << " bytes";
            EXPECT_TRUE(feedback.ShowedOnly(partwright::MessageKind::Information,
                                            partwright::texts::kComplete));
        } else {
            EXPECT_FALSE(ending.returned) << ending;
            EXPECT_FALSE(feedback.ShowedInformation());
            EXPECT_TRUE(FileHolds(base, before));
            EXPECT_EQ(AllButTheChanged(Snapshot(dir.Path())), AllButTheChanged(folderBefore))
                << "a file was changed or left behind";
        }
    }
}

// With a checksum list the join answers for the bytes it wrote: a segment
// changed after it was hashed or while it is copied must never reach the
// recreated name.
TEST(ChangingFiles, ListedSegmentChangedBetweenCheckAndCopy) {
    constexpr std::size_t kSegment = 1024;
    struct Case {
        const char* what;
        std::function<void(const std::string& segment)> change;
    };
    const Case cases[] = {
        {"rewritten in place",
         [](const std::string& s) {
             std::string bytes = ReadBytes(s).value();
             bytes[100] = static_cast<char>(bytes[100] ^ 1);
             FILE* file = std::fopen(s.c_str(), "r+");
             ASSERT_NE(file, nullptr);
             ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
             ASSERT_EQ(std::fclose(file), 0);
         }},
        {"renamed over",
         [](const std::string& s) {
             WriteBytes(s + ".new", RandomBytes(ReadBytes(s).value().size(), 97));
             ASSERT_EQ(std::rename((s + ".new").c_str(), s.c_str()), 0);
         }},
        {"truncated", [](const std::string& s) { ASSERT_EQ(truncate(s.c_str(), 300), 0); }},
        {"emptied", [](const std::string& s) { ASSERT_EQ(truncate(s.c_str(), 0), 0); }},
        // The damage comes first, though the copy finds the next segment
        // gone before the hashing gets to it.
        {"truncated, and the next one gone",
         [](const std::string& s) {
             ASSERT_EQ(truncate(s.c_str(), 300), 0);
             std::string next = s;
             next.replace(next.size() - 5, 1, "3");
             ASSERT_EQ(unlink(next.c_str()), 0);
         }},
    };
    // Segments of the size that the copy gathers, and of the size that it
    // copies in the kernel.
    for (const std::int32_t segmentKB : {1, 256}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", segments of " + std::to_string(segmentKB) +
                         " KB");
            TempFolder dir;
            const std::string base = dir / "src.bin";
            WriteBytes(base, RandomBytes(4 * kSegment * segmentKB - 10, 22));
            RecordingFeedback split;
            ASSERT_TRUE(partwright::SplitFile(base, segmentKB, split,
                                              partwright::SplitOptions{.checksums = true}));
            const std::string before = "the file that had this name before";
            WriteBytes(base, before);
            const std::string segment = SegmentFileName(base, 2);

            RecordingFeedback feedback;
            feedback.afterSegment = [&](int done) {
                if (done == 1)
                    c.change(segment);
            };
            const auto folderBefore = Snapshot(dir.Path());
            Ending ending;
            {
                Watchdog watchdog(30);
                ending = CallJoin(MainFileName(base), feedback);
            }
            EXPECT_TRUE(ending.returned && !ending.result) << ending;
            EXPECT_EQ(feedback.Message(),
                      "Error: Segment \"" + segment +
                          "\" is damaged: its checksum does not match the list.");
            EXPECT_TRUE(FileHolds(base, before));
            EXPECT_EQ(AllButTheChanged(Snapshot(dir.Path())), AllButTheChanged(folderBefore))
                << "a file was changed or left behind";
        }
    }
}

TEST(ChangingFiles, SourceChangedWhileSplit) {
    struct Case {
        const char* what;
        std::function<void(const std::string& source)> change;
        std::size_t keep;  // bytes of the original the set must hold...
        std::size_t extra; // ...followed by this many appended bytes
    };
    const Case cases[] = {
        {"grows", [](const std::string& s) { AppendBytes(s, RandomBytes(5000, 98)); }, 4000, 5000},
        {"shrinks to a segment and a half",
         [](const std::string& s) { ASSERT_EQ(truncate(s.c_str(), 1536), 0); }, 1536, 0},
        {"shrinks below what was read",
         [](const std::string& s) { ASSERT_EQ(truncate(s.c_str(), 500), 0); }, 1024, 0},
        {"is emptied", [](const std::string& s) { ASSERT_EQ(truncate(s.c_str(), 0), 0); }, 1024, 0},
        {"is replaced by another file",
         [](const std::string& s) {
             WriteBytes(s + ".new", "other");
             ASSERT_EQ(rename((s + ".new").c_str(), s.c_str()), 0);
         },
         4000, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder dir;
        const std::string base = dir / "src.bin";
        const std::string source = RandomBytes(4000, 21);
        WriteBytes(base, source);

        RecordingFeedback feedback;
        feedback.afterSegment = [&](int done) {
            if (done == 1)
                c.change(base);
        };
        const Ending ending = CallSplit(base, 1, feedback);
        ASSERT_TRUE(ending.returned && ending.result) << ending;
        EXPECT_TRUE(
            feedback.ShowedOnly(partwright::MessageKind::Information, partwright::texts::kDone));
        const std::string expected = source.substr(0, c.keep) + RandomBytes(c.extra, 98);
        EXPECT_TRUE(SetHolds(base, expected));
        // A share of a source that shrank must not move the bar back.
        EXPECT_TRUE(std::is_sorted(feedback.positions.begin(), feedback.positions.end()));
    }
}

} // namespace
} // namespace faults
