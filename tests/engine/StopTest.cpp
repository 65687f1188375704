// A caller's stop flag (Ctrl-C in the CLI): the operation ends with Stopped
// between two pieces of its copy or of its hashing, removes what it was
// writing, and leaves no new main file and no recreated file.
#include "Fixtures.h"
#include "work/Copy.h"
#include "work/WorkerPool.h"

#include <partwright/Failure.h>
#include <partwright/MainFile.h>
#include <partwright/Operations.h>
#include <partwright/SetInspection.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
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

// What the hashing reads: segments, and a join's new file, which has no name.
bool HashedFile(int fd) {
    char path[4096];
    const ssize_t length =
        ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path);
    const std::string name(path, length > 0 ? static_cast<std::size_t>(length) : 0);
    return name.ends_with(".fss") || name.ends_with(" (deleted)");
}

// Bytes the hashing read once the flag was set, which the first of its
// reads sets.
std::atomic<long> g_readAfterStop{0};

void Hashed(int fd, ssize_t got) {
    if (got <= 0 || !HashedFile(fd))
        return;
    if (g_stop.exchange(true))
        g_readAfterStop += got;
}

void StopAtTheFirstHash(sys::Calls& calls) {
    calls.read = [](int fd, void* buffer, std::size_t count) -> ssize_t {
        const ssize_t got = sys::RealSystem().read(fd, buffer, count);
        Hashed(fd, got);
        return got;
    };
    calls.readAt = [](int fd, void* buffer, std::size_t count, off_t offset) -> ssize_t {
        const ssize_t got = sys::RealSystem().readAt(fd, buffer, count, offset);
        Hashed(fd, got);
        return got;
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

// A stop that comes while the join commits has one outcome: before the new
// file takes the name, nothing is replaced; once it has begun to, the join
// completes and says so.
TEST_F(StopTest, AStopDuringTheCommitHasOneOutcome) {
    const struct {
        const char* when;
        void (*arrange)(sys::Calls&);
        bool completes;
    } cases[] = {
        {"during the flush before the name",
         [](sys::Calls& calls) {
             calls.fsync = [](int fd) { return g_stop = true, sys::RealSystem().fsync(fd); };
         },
         false},
        {"during the rename",
         [](sys::Calls& calls) {
             calls.rename = [](int from, const char* fromName, int to, const char* toName) {
                 g_stop = true;
                 return sys::RealSystem().rename(from, fromName, to, toName);
             };
         },
         true},
    };
    const std::string mainFile = MakeSet(300000);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when);
        Write(Path("data"), "the old file");
        const auto before = Names();
        g_stop = false;
        m_faults.Calls() = sys::RealSystem();
        c.arrange(m_faults.Calls());
        RecordingFeedback feedback;
        if (c.completes) {
            EXPECT_TRUE(JoinFile(mainFile, feedback, JoinOptions{.stop = &g_stop}));
            EXPECT_EQ(feedback.Message(), "Information: Complete!");
            EXPECT_EQ(Read(Path("data")), Pattern(300000));
        } else {
            ExpectFailure<Stopped>(
                [&] { JoinFile(mainFile, feedback, JoinOptions{.stop = &g_stop}); }, "Stopped");
            EXPECT_TRUE(feedback.messages.empty());
            EXPECT_EQ(Read(Path("data")), "the old file");
        }
        EXPECT_EQ(Names(), before);
    }
}

// A stop ends the hashing too, at its next piece: the workers do not finish
// the segments they hold (up to sixteen whole segments, before).
TEST_F(StopTest, TheHashingStopsWithTheOperation) {
    constexpr std::int32_t kSegmentKB = 1024;
    constexpr int kSegments = 32;
    const std::string base = Path("data");
    Write(base, Pattern(std::size_t{kSegments} * kSegmentKB * 1024));
    RecordingFeedback splitting;
    ASSERT_TRUE(SplitFile(base, kSegmentKB, splitting, SplitOptions{.checksums = true}));
    Write(base, "the old file");
    struct Case {
        const char* what;
        std::function<void()> run;
    };
    const Case cases[] = {
        {"a checked join",
         [&] {
             RecordingFeedback feedback;
             JoinFile(MainFileName(base), feedback, JoinOptions{.stop = &g_stop});
         }},
        {"a check",
         [&] {
             struct : SetReport {
                 void Segment(const SegmentFound&) override {}
                 void Missing(std::int32_t, std::int32_t) override {}
             } report;
             InspectSet(MainFileName(base), report, &g_stop);
         }},
        {"split --checksums",
         [&] {
             const std::string other = Path("other");
             std::filesystem::copy_file(SegmentFileName(base, 1), other);
             for (int k = 2; k <= kSegments; ++k) {
                 std::ofstream(other, std::ios::app | std::ios::binary)
                     << Read(SegmentFileName(base, k));
             }
             RecordingFeedback feedback;
             SplitFile(other, kSegmentKB, feedback,
                       SplitOptions{.checksums = true, .stop = &g_stop});
         }},
    };
    // Each worker may have begun one more piece as the flag was set.
    const long most = static_cast<long>(UsefulWorkers(16) * kCopyBufferSize);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g_stop = false;
        g_readAfterStop = 0;
        m_faults.Calls() = sys::RealSystem();
        StopAtTheFirstHash(m_faults.Calls());
        ExpectFailure<Stopped>(c.run, "Stopped");
        EXPECT_LE(g_readAfterStop, most);
    }
    EXPECT_EQ(Read(base), "the old file");
}

} // namespace
} // namespace partwright
