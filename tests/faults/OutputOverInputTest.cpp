// An output that is also an input: a segment name that is a link to the
// source, a recreated name that is a link to a segment. Nothing may be
// written over a file that is still to be read.
#include "EngineCalls.h"
#include "SetCheck.h"
#include "Support.h"

#include <partwright/MainFile.h>
#include <partwright/Operations.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <string>

namespace faults {
namespace {

using partwright::MainFileName;
using partwright::SegmentFileName;

// Each link exists before the split starts, so writing to that segment name would reach the
// source's own bytes. At size 1 the 3000 bytes make three segments of 1024, 1024 and 952 bytes,
// which puts both linked names among those the split would write.
TEST(OutputOverInput, SegmentNameLinkedToTheSource) {
    struct Case {
        const char* what;
        int segment;
        std::function<int(const char* source, const char* segment)> link;
    };
    const Case cases[] = {
        {"segment 1 is a hard link", 1, [](auto s, auto l) { return ::link(s, l); }},
        {"segment 2 is a symbolic link", 2, [](auto s, auto l) { return ::symlink(s, l); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder dir;
        const std::string base = dir / "src.bin";
        const std::string source = RandomBytes(3000, 80);
        WriteBytes(base, source);
        ASSERT_EQ(c.link(base.c_str(), SegmentFileName(base, c.segment).c_str()), 0);
        // Taken after the link is made, so the link itself belongs to the state that must not
        // change.
        const auto before = Snapshot(dir.Path());

        RecordingFeedback feedback;
        const Ending ending = CallSplit(base, 1, feedback);
        EXPECT_FALSE(ending.returned) << ending;
        EXPECT_EQ(ending.failure, "Cannot create file \"" + SegmentFileName(base, c.segment) +
                                      "\". It is the file being split")
            << ending;
        EXPECT_FALSE(feedback.ShowedInformation());
        EXPECT_TRUE(FileHolds(base, source)) << "the source was written over";
        // For segment 2 this also shows that the clash is found before segment 1 is created, not
        // when its turn comes.
        EXPECT_EQ(Snapshot(dir.Path()), before) << "refused before anything was changed";
    }
}

// Segment 2 holds bytes 1024 to 2047 of the source. Opening the recreated name through the link
// and truncating it would destroy them before the join had copied them.
TEST(OutputOverInput, RecreatedNameLinkedToASegment) {
    struct Case {
        const char* what;
        std::function<int(const char* segment, const char* name)> link;
    };
    const Case cases[] = {
        {"a hard link", [](auto s, auto l) { return ::link(s, l); }},
        {"a symbolic link", [](auto s, auto l) { return ::symlink(s, l); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder dir;
        const std::string base = dir / "src.bin";
        const std::string source = RandomBytes(3000, 81);
        WriteBytes(base, source);
        RecordingFeedback split;
        ASSERT_TRUE(CallSplit(base, 1, split).result);
        // Both link calls fail with EEXIST while the name is taken, so the source has to go first.
        ASSERT_EQ(unlink(base.c_str()), 0);
        ASSERT_EQ(c.link(SegmentFileName(base, 2).c_str(), base.c_str()), 0);

        RecordingFeedback feedback;
        const Ending ending = CallJoin(MainFileName(base), feedback);
        EXPECT_TRUE(ending.returned && ending.result) << ending;
        EXPECT_TRUE(FileHolds(base, source));
        // The recreated file alone can't prove this, since it may be right while the segment
        // sharing its name was changed. The segments are therefore read again on their own.
        EXPECT_TRUE(SetHolds(base, source)) << "a segment was written over";
    }
}

} // namespace
} // namespace faults
