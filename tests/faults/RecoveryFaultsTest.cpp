// Faults while a split writes its recovery files: a segment that cannot be
// read back, a recovery file that cannot be written, a stop. The split ends
// as any failed split does: its segments whole, no main file, no list, and
// no recovery file under its name that is not whole.
#include <partwright/ChecksumListName.h>
#include <partwright/Failure.h>
#include <partwright/MainFile.h>
#include <partwright/Operations.h>
#include <partwright/RecoveryFiles.h>
#include <partwright/testing/ExpectFailure.h>
#include <partwright/testing/FaultInjection.h>
#include <partwright/testing/RecordingFeedback.h>
#include <partwright/testing/TempFolderTest.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <string>
#include <vector>

namespace partwright {
namespace {

using testing::ExpectFailure;
using testing::FaultInjection;
using testing::RecordingFeedback;
using testing::TempFolderTest;

const sys::Calls& Real() {
    return sys::RealSystem();
}

std::string PathOf(int fd) {
    char path[4096];
    const ssize_t length =
        ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path);
    return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : std::string();
}

class RecoveryFaults : public TempFolderTest {
protected:
    std::string Base() const { return Path("data"); }

    // What a split that failed after its segments leaves: the source and
    // the segments, nothing else.
    static std::vector<std::string> SourceAndSegments(int count, bool source = true) {
        std::vector<std::string> names;
        if (source)
            names.push_back("data");
        for (int i = 1; i <= count; ++i)
            names.push_back("data." + std::to_string(i) + ".fss");
        std::sort(names.begin(), names.end());
        return names;
    }

    FaultInjection m_faults;
};

TEST_F(RecoveryFaults, ASegmentThatCannotBeReadBackEndsTheSplit) {
    Write(Base(), Pattern(5000));
    // The recovery code reads the segments at offsets, a slice at a time.
    m_faults.Calls().readAt = [](int fd, void* buffer, std::size_t count, off_t offset) -> ssize_t {
        if (PathOf(fd).ends_with("data.3.fss")) {
            errno = EIO;
            return -1;
        }
        return Real().readAt(fd, buffer, count, offset);
    };
    RecordingFeedback feedback;
    try {
        SplitFile(Base(), 1, feedback, {.recoveryFiles = 2});
        ADD_FAILURE() << "no failure";
    } catch (const EReadError& failure) {
        EXPECT_EQ(failure.File(), SegmentFileName(Base(), 3));
        EXPECT_TRUE(failure.Why().Is(EIO));
    }
    EXPECT_EQ(Names(), SourceAndSegments(5));
}

TEST_F(RecoveryFaults, ARecoveryFileThatCannotBeWrittenLeavesNoneOfThem) {
    Write(Base(), Pattern(5000));
    // Each recovery file begins with its header of 64 bytes.
    m_faults.Calls().write = [](int fd, const void* buffer, std::size_t count) -> ssize_t {
        if (count == 64) {
            errno = ENOSPC;
            return -1;
        }
        return Real().write(fd, buffer, count);
    };
    RecordingFeedback feedback;
    ExpectFailure([&] { SplitFile(Base(), 1, feedback, {.recoveryFiles = 2}); },
                  "Stream write error");
    EXPECT_EQ(Names(), SourceAndSegments(5));
}

std::atomic<bool> g_stop{false};

TEST_F(RecoveryFaults, AStopWhileTheyAreWrittenLeavesNoneOfThem) {
    // Segments of 1 MiB: many slices of the code, each a chance to stop.
    Write(Base(), Pattern(8 * 1024 * 1024));
    g_stop = false;
    // Asked as the code reads segment 5, once the segments are all done.
    m_faults.Calls().readAt = [](int fd, void* buffer, std::size_t count, off_t offset) -> ssize_t {
        if (PathOf(fd).ends_with("data.5.fss") && offset > 0)
            g_stop = true;
        return Real().readAt(fd, buffer, count, offset);
    };
    RecordingFeedback feedback;
    ExpectFailure<Stopped>(
        [&] { SplitFile(Base(), 1024, feedback, {.recoveryFiles = 2, .stop = &g_stop}); },
        "Stopped");
    EXPECT_EQ(Names(), SourceAndSegments(8));
}

TEST_F(RecoveryFaults, AStreamWhoseCountTurnsOutTooSmallEndsWithoutAMainFile) {
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const std::string data = Pattern(3000);
    ASSERT_EQ(::write(pipeFds[1], data.data(), data.size()), static_cast<ssize_t>(data.size()));
    ::close(pipeFds[1]);
    RecordingFeedback feedback;
    ExpectFailure(
        [&] { SplitStream(pipeFds[0], Base(), 1024, feedback, {.recoveryFiles = 5}); },
        "A set of 3 segments takes from 1 to 3 recovery files, not 5.  Choose another number.");
    ::close(pipeFds[0]);
    EXPECT_EQ(Names(), SourceAndSegments(3, false));
}

} // namespace
} // namespace partwright
