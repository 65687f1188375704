// A caller's stop flag (Ctrl-C in the CLI): the operation ends with Stopped
// between two pieces of its copy, removes what it was writing, and leaves no
// new main file and no recreated file.
#include "Fixtures.h"

#include <partwright/Failure.h>
#include <partwright/MainFile.h>
#include <partwright/Operations.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace partwright {
namespace {

using testing::ExpectFailure;
using testing::FaultInjection;
using testing::RecordingFeedback;
using testing::TempFolderTest;

// The injected calls below are plain functions, so the flag lives here.
std::atomic<bool> g_stop{false};

// Sets the flag once the real call has moved some bytes, so that the next
// piece of the same copy sees it.
void StopAfterTheFirstPiece(sys::Calls& calls) {
    calls.copyFileRange = [](int in, off_t* from, int out, std::size_t count) -> ssize_t {
        const ssize_t copied =
            sys::RealSystem().copyFileRange(in, from, out, std::min<std::size_t>(count, 4096));
        g_stop = true;
        return copied;
    };
}

class StopTest : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        g_stop = false;
    }

    // A set of data split at 100 KB, with "the old file" under its name.
    std::string MakeSet(std::size_t size) {
        const std::string base = Path("data");
        Write(base, Pattern(size));
        RecordingFeedback splitting;
        EXPECT_TRUE(SplitFile(base, 100, splitting));
        Write(base, "the old file");
        return MainFileName(base);
    }

    FaultInjection m_faults;
};

TEST_F(StopTest, ASplitStoppedBetweenSegmentsKeepsThemAndWritesNoMainFile) {
    const std::string base = Path("data");
    Write(base, Pattern(3000));
    Write(SegmentFileName(base, 4), "of an earlier set");
    RecordingFeedback feedback;
    feedback.afterSegment = [](int segment) { g_stop = segment == 2; };
    ExpectFailure<Stopped>([&] { SplitFile(base, 1, feedback, SplitOptions{.stop = &g_stop}); },
                           "Stopped");
    EXPECT_EQ(Names(),
              (std::vector<std::string>{"data", "data.1.fss", "data.2.fss", "data.4.fss"}));
    EXPECT_EQ(Read(SegmentFileName(base, 2)), Pattern(2048).substr(1024));
    EXPECT_TRUE(feedback.messages.empty());
}

TEST_F(StopTest, ASplitStoppedInsideASegmentRemovesIt) {
    const std::string base = Path("data");
    Write(base, Pattern(300000));
    Write(MainFileName(base), MainFileText(base, 1));
    StopAfterTheFirstPiece(m_faults.Calls());
    RecordingFeedback feedback;
    ExpectFailure<Stopped>([&] { SplitFile(base, 200, feedback, SplitOptions{.stop = &g_stop}); },
                           "Stopped");
    EXPECT_EQ(Names(), std::vector<std::string>{"data"})
        << "segment 1 was being written; the old main file went with the old set";
}

TEST_F(StopTest, AJoinStoppedAnywhereKeepsTheOldFileAndLeavesNothing) {
    struct Case {
        const char* when;
        void (*arrange)(RecordingFeedback&, sys::Calls&);
    };
    const Case cases[] = {
        {"before it starts", [](RecordingFeedback&, sys::Calls&) { g_stop = true; }},
        {"between segments",
         [](RecordingFeedback& feedback, sys::Calls&) {
             feedback.afterSegment = [](int segment) { g_stop = segment == 1; };
         }},
        {"inside a segment",
         [](RecordingFeedback&, sys::Calls& calls) { StopAfterTheFirstPiece(calls); }},
    };
    const std::string mainFile = MakeSet(300000);
    const auto before = Names();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when);
        g_stop = false;
        m_faults.Calls() = sys::RealSystem();
        RecordingFeedback feedback;
        c.arrange(feedback, m_faults.Calls());
        ExpectFailure<Stopped>([&] { JoinFile(mainFile, feedback, JoinOptions{.stop = &g_stop}); },
                               "Stopped");
        EXPECT_EQ(Read(Path("data")), "the old file");
        EXPECT_EQ(Names(), before);
        EXPECT_TRUE(feedback.messages.empty());
    }
    g_stop = false;
    m_faults.Calls() = sys::RealSystem();
    RecordingFeedback feedback;
    EXPECT_TRUE(JoinFile(mainFile, feedback, JoinOptions{.stop = &g_stop}));
    EXPECT_EQ(Read(Path("data")), Pattern(300000));
}

} // namespace
} // namespace partwright
