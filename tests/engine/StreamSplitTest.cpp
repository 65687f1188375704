// A split of what a pipe gives, read in order to its end: its size is known
// only once it ends.
#include "Fixtures.h"

#include <partwright/ChecksumListName.h>
#include <partwright/Failure.h>
#include <partwright/MainFile.h>
#include <partwright/Split.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace partwright {
namespace {

using testing::Exists;
using testing::FaultInjection;
using testing::RecordingFeedback;
using testing::TempFolderTest;

// A pipe that a thread fills with bytes and then closes, as a writer at the
// other end of a shell's pipe does; the read end is the split's.
class FedPipe {
public:
    // Once the first stopAfter bytes are in the pipe, sets *stop, when given.
    explicit FedPipe(std::string bytes, std::atomic<bool>* stop = nullptr,
                     std::size_t stopAfter = 0)
        : m_bytes(std::move(bytes)) {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe2 failed");
        m_read = ends[0];
        m_writer = std::thread([this, write = ends[1], stop, stopAfter] {
            std::size_t done = 0;
            while (done < m_bytes.size()) {
                const std::size_t end =
                    stop != nullptr && done < stopAfter ? stopAfter : m_bytes.size();
                const ssize_t put = ::write(write, m_bytes.data() + done, end - done);
                if (put <= 0)
                    break; // the reader has gone: the split failed or stopped
                done += static_cast<std::size_t>(put);
                if (stop != nullptr && done == stopAfter)
                    stop->store(true);
            }
            ::close(write);
        });
    }
    FedPipe(const FedPipe&) = delete;
    FedPipe& operator=(const FedPipe&) = delete;
    ~FedPipe() {
        ::close(m_read); // a writer blocked on a full pipe gets EPIPE
        m_writer.join();
    }
    int Fd() const { return m_read; }

private:
    std::string m_bytes;
    int m_read = -1;
    std::thread m_writer;
};

class StreamSplit : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        // A reader that left sends no signal that ends the test program.
        signal(SIGPIPE, SIG_IGN);
    }

    // The segments' bytes in order, from segment 1 to the first missing one.
    std::vector<std::string> Segments(const std::string& base) {
        std::vector<std::string> segments;
        for (std::int32_t k = 1; Exists(SegmentFileName(base, k)); ++k)
            segments.push_back(Read(SegmentFileName(base, k)));
        return segments;
    }
};

TEST_F(StreamSplit, CutsWhatThePipeGivesIntoWholeSegments) {
    struct Case {
        const char* what;
        std::size_t size;
        std::int32_t segmentKB;
        std::size_t segments;
    } const cases[] = {
        {"nothing: a set of no segments", 0, 1, 0},
        {"one byte", 1, 1, 1},
        {"an exact multiple", 4 * 1024, 1, 4},
        {"a remainder", 3 * 1024 + 5, 1, 4},
        // Larger than a pipe holds: the writer waits on the split.
        {"several pipes full in each segment", 3 * 1024 * 1024 + 17, 1024, 4},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        const std::string base = Path("name");
        const std::string bytes = Pattern(each.size);
        RecordingFeedback feedback;
        {
            FedPipe pipe(bytes);
            ASSERT_TRUE(
                SplitStream(pipe.Fd(), base, std::int64_t{each.segmentKB} * 1024, feedback));
        }
        EXPECT_EQ(feedback.Message(), "Information: Done!!");
        const auto segments = Segments(base);
        ASSERT_EQ(segments.size(), each.segments);
        std::string joined;
        for (std::size_t k = 0; k < segments.size(); ++k) {
            if (k + 1 < segments.size()) {
                EXPECT_EQ(segments[k].size(), std::size_t(each.segmentKB) * 1024) << k + 1;
            }
            joined += segments[k];
        }
        EXPECT_EQ(joined, bytes);
        // The name line is the base's file name, the count the segments'.
        const std::string mainFile = Read(MainFileName(base));
        EXPECT_NE(mainFile.find("\nname\r\n" + std::to_string(each.segments) + "\r\n"),
                  std::string::npos)
            << mainFile;
        std::filesystem::remove_all(Folder());
        std::filesystem::create_directory(Folder());
    }
}

TEST_F(StreamSplit, GoesIntoTheOutputFolderUnderTheNamesFileName) {
    std::filesystem::create_directory(Path("out"));
    RecordingFeedback feedback;
    {
        FedPipe pipe(Pattern(1500));
        ASSERT_TRUE(SplitStream(pipe.Fd(), "elsewhere/name", 1024, feedback,
                                SplitOptions{.outputFolder = Path("out")}));
    }
    EXPECT_EQ(Names(), (std::vector<std::string>{"out"}));
    EXPECT_EQ(Read(Path("out/name.1.fss")) + Read(Path("out/name.2.fss")), Pattern(1500));
    EXPECT_TRUE(Exists(Path("out/name.fsm")));
}

TEST_F(StreamSplit, ChecksumListHoldsWhatTheSegmentsHold) {
    RecordingFeedback feedback;
    {
        FedPipe pipe(Pattern(5 * 1024 + 3));
        ASSERT_TRUE(
            SplitStream(pipe.Fd(), Path("name"), 2048, feedback, SplitOptions{.checksums = true}));
    }
    const std::string check =
        "cd '" + Folder() + "' && sha256sum --quiet -c " + ChecksumListName("name");
    EXPECT_EQ(std::system(check.c_str()), 0);
    EXPECT_NE(Read(Path(ChecksumListName("name"))).find("name.3.fss"), std::string::npos);
}

TEST_F(StreamSplit, AStopKeepsTheWholeSegmentsAndRemovesTheOneBeingWritten) {
    constexpr std::size_t kSegment = 2 * 1024 * 1024;
    std::atomic<bool> stop{false};
    RecordingFeedback feedback;
    {
        // Once a segment and a half have gone into the pipe, segment 1 is
        // whole and segment 2 is being written. The pipe holds 512 KiB at
        // most: the half of segment 2 still to come takes more than one
        // pipe-full, so its copy looks at the stop before it ends, however
        // far the pipe's writer runs ahead of the split.
        FedPipe pipe(Pattern(2 * kSegment), &stop, kSegment + kSegment / 2);
        testing::ExpectFailure<Stopped>(
            [&] { SplitStream(pipe.Fd(), Path("name"), kSegment, feedback, {.stop = &stop}); },
            "Stopped");
    }
    EXPECT_EQ(Names(), std::vector<std::string>{"name.1.fss"});
    EXPECT_EQ(Read(Path("name.1.fss")), Pattern(kSegment));
    EXPECT_TRUE(feedback.messages.empty());
}

// The fault tests' table holds plain functions: their state lives here.
int g_segmentsMade = 0;
int g_failingFd = -1;

TEST_F(StreamSplit, AFailureAtASegmentLeavesTheOnesBeforeItWholeAndNoMainFile) {
    FaultInjection faults;
    g_segmentsMade = 0;
    g_failingFd = -1;
    // Segment 3's file takes no byte, spliced or written: a full disk.
    faults.Calls().open = [](int folder, const char* path, int flags, mode_t mode) {
        const int fd = sys::RealSystem().open(folder, path, flags, mode);
        if (fd >= 0 && (flags & O_TMPFILE) == O_TMPFILE && ++g_segmentsMade == 3)
            g_failingFd = fd;
        return fd;
    };
    faults.Calls().splice = [](int in, off_t* inOffset, int out, std::size_t count) -> ssize_t {
        if (out == g_failingFd) {
            errno = ENOSPC;
            return -1;
        }
        return sys::RealSystem().splice(in, inOffset, out, count);
    };
    faults.Calls().write = [](int fd, const void* buffer, std::size_t count) -> ssize_t {
        if (fd == g_failingFd) {
            errno = ENOSPC;
            return -1;
        }
        return sys::RealSystem().write(fd, buffer, count);
    };
    const std::string bytes = Pattern(5 * 1024 * 1024);
    RecordingFeedback feedback;
    {
        FedPipe pipe(bytes);
        testing::ExpectFailure([&] { SplitStream(pipe.Fd(), Path("name"), 1024 * 1024, feedback); },
                               "Stream write error");
    }
    g_failingFd = -1;
    EXPECT_EQ(Names(), (std::vector<std::string>{"name.1.fss", "name.2.fss"}));
    EXPECT_EQ(Read(Path("name.1.fss")) + Read(Path("name.2.fss")),
              bytes.substr(0, 2 * 1024 * 1024));
}

} // namespace
} // namespace partwright
