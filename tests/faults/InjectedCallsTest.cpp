// Faults injected through the engine's table of system calls, one call at a
// time: EINTR, EAGAIN, short and failed reads and writes, a full disk, and
// each call between the last byte and a file's name. The other files here
// make the conditions for real (a full file system, another process, a
// changing file).
#include <partwright/Failure.h>
#include <partwright/MainFile.h>
#include <partwright/Operations.h>
#include <partwright/WriteAll.h>
#include <partwright/testing/Descriptor.h>
#include <partwright/testing/ExpectFailure.h>
#include <partwright/testing/FaultInjection.h>
#include <partwright/testing/FileSizeLimit.h>
#include <partwright/testing/Files.h>
#include <partwright/testing/RecordingFeedback.h>
#include <partwright/testing/TempFolderTest.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace partwright {
namespace {

using testing::ExpectFailure;
using testing::FaultInjection;
using testing::FileSizeLimit;
using testing::RecordingFeedback;
using testing::TempFolderTest;

// The injected lambdas capture nothing, so they reach the real calls through this function. Going
// through the replaced table instead would call the lambda again without end.
const sys::Calls& Real() {
    return sys::RealSystem();
}

// The path that fd was opened under.
std::string PathOf(int fd) {
    char path[4096];
    const ssize_t length =
        ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path);
    // readlink adds no terminating NUL, so the string is built from the returned length. A failed
    // call gives -1 and so an empty path, which matches none of the name tests that use this
    // function.
    return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : std::string();
}

// Goes by the name behind the descriptor, because read and the kernel's copy are handed no path to
// look at.
bool IsSegment2(int fd) {
    return PathOf(fd).ends_with(".2.fss");
}

// The injected calls below are plain functions, so their state lives here.
int g_interruptsBeforeEachCall = 0;
// How many more calls will fail before one is let through. It is shared by all wrapped calls, so
// the interruptions are not counted per function.
int g_pendingInterrupts = 0;
int g_interruptsDelivered = 0;
// A counter that each test gives its own meaning: calls that would have blocked, opens of segment
// 2, or refused kernel copies.
int g_calls = 0;

// With three interruptions per call, the count goes 3, 2, 1 while three calls fail with EINTR; the
// fourth finds 0, refills the count to 3 and goes through. With the setting at 0, no call is
// interrupted. The refill is what makes the next call meet interruptions again.
bool Interrupt() {
    if (g_pendingInterrupts > 0) {
        --g_pendingInterrupts;
        ++g_interruptsDelivered;
        errno = EINTR;
        return true;
    }
    g_pendingInterrupts = g_interruptsBeforeEachCall;
    return false;
}

class InjectedCalls : public TempFolderTest {
protected:
    // The counters are globals and outlive the fixture object, so they are cleared here; otherwise
    // one test's interruptions would carry over into the next one in the same process.
    void SetUp() override {
        TempFolderTest::SetUp();
        g_interruptsBeforeEachCall = g_pendingInterrupts = g_interruptsDelivered = 0;
        g_calls = 0;
    }

    // Splits then joins a fresh file and checks that the bytes came back.
    void ExpectRoundTrip(std::size_t size, std::int32_t segmentKB) {
        // Size and segment size decide the pieces: 300,000 bytes at 200 KB give 204,800 and 95,200
        // bytes, and 3,000 bytes at 1 KB give 1,024, 1,024 and 952. A failed ASSERT leaves only
        // this helper, and the calling test goes on.
        const std::string base = Path("data");
        Write(base, Pattern(size));
        RecordingFeedback splitting, joining;
        ASSERT_TRUE(SplitFile(base, segmentKB, splitting));
        EXPECT_EQ(Read(SegmentFileName(base, 1)), Pattern(size).substr(0, segmentKB * 1024));
        // Without this the source would still hold the right bytes, and the last comparison would
        // pass even if the join wrote nothing.
        Write(base, "to be replaced");
        ASSERT_TRUE(JoinFile(MainFileName(base), joining));
        EXPECT_EQ(Read(base), Pattern(size));
    }

    // Assigning Real() to Calls() drops all faults at once, which the tests with tables of cases
    // do before each row.
    FaultInjection m_faults;
};

TEST_F(InjectedCalls, InterruptedCallsAreRetried) {
    // Both values are set, so that the very first wrapped call is interrupted too. close is not
    // among the wrapped calls: on Linux an interrupted close has already released its descriptor,
    // and a retry could close one that was opened since.
    g_interruptsBeforeEachCall = g_pendingInterrupts = 3;
    auto& calls = m_faults.Calls();
    calls.open = [](int folder, const char* path, int flags, mode_t mode) {
        return Interrupt() ? -1 : Real().open(folder, path, flags, mode);
    };
    calls.read = [](int fd, void* buffer, std::size_t count) -> ssize_t {
        return Interrupt() ? -1 : Real().read(fd, buffer, count);
    };
    calls.readAt = [](int fd, void* buffer, std::size_t count, off_t offset) -> ssize_t {
        return Interrupt() ? -1 : Real().readAt(fd, buffer, count, offset);
    };
    calls.write = [](int fd, const void* buffer, std::size_t count) -> ssize_t {
        return Interrupt() ? -1 : Real().write(fd, buffer, count);
    };
    calls.copyFileRange = [](int in, off_t* from, int out, std::size_t count) -> ssize_t {
        return Interrupt() ? -1 : Real().copyFileRange(in, from, out, count);
    };
    calls.flock = [](int fd, int operation) {
        return Interrupt() ? -1 : Real().flock(fd, operation);
    };
    calls.setFlags = [](int fd, int flags) {
        return Interrupt() ? -1 : Real().setFlags(fd, flags);
    };
    calls.ftruncate = [](int fd, off_t length) {
        return Interrupt() ? -1 : Real().ftruncate(fd, length);
    };
    calls.fstat = [](int fd, struct stat* status) {
        return Interrupt() ? -1 : Real().fstat(fd, status);
    };
    calls.statAt = [](int folder, const char* path, struct stat* status, int flags) {
        return Interrupt() ? -1 : Real().statAt(folder, path, status, flags);
    };
    calls.access = [](int folder, const char* path, int mode) {
        return Interrupt() ? -1 : Real().access(folder, path, mode);
    };
    calls.fchmod = [](int fd, mode_t mode) { return Interrupt() ? -1 : Real().fchmod(fd, mode); };
    calls.fileSystemType = [](int fd, long* type) {
        return Interrupt() ? -1 : Real().fileSystemType(fd, type);
    };
    // An old segment to empty, and segments large enough for the kernel copy.
    Write(SegmentFileName(Path("data"), 1), "old");
    ExpectRoundTrip(300000, 200);
    ExpectRoundTrip(3000, 1);
    // Guards the test itself: if the engine stopped going through the table, both round trips
    // would still succeed, but hardly any interruption would have been delivered.
    EXPECT_GT(g_interruptsDelivered, 100);
}

// A descriptor that does not block says here that the call would block, as a
// file system that honoured O_NONBLOCK might; once it blocks, the call goes
// through.
bool WouldBlock(int fd) {
    // Asks for the flags afresh at each call, which is how the fault ends once the engine has
    // cleared O_NONBLOCK. If the flags cannot be read, the call is let through to the real
    // function.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || (flags & O_NONBLOCK) == 0)
        return false;
    ++g_calls;
    errno = EAGAIN;
    return true;
}

TEST_F(InjectedCalls, ACallThatWouldBlockMakesItsDescriptorsBlockOnce) {
    struct Case {
        const char* call;
        // A plain function pointer is enough, because a lambda without captures converts to one.
        // It also means that a row cannot carry state of its own, hence the global counters.
        void (*inject)(sys::Calls&);
    };
    const Case cases[] = {
        {"read",
         [](sys::Calls& c) {
             c.read = [](int fd, void* buffer, std::size_t count) -> ssize_t {
                 return WouldBlock(fd) ? -1 : Real().read(fd, buffer, count);
             };
         }},
        {"read at an offset",
         [](sys::Calls& c) {
             c.readAt = [](int fd, void* buffer, std::size_t count, off_t offset) -> ssize_t {
                 return WouldBlock(fd) ? -1 : Real().readAt(fd, buffer, count, offset);
             };
         }},
        {"write",
         [](sys::Calls& c) {
             c.write = [](int fd, const void* buffer, std::size_t count) -> ssize_t {
                 return WouldBlock(fd) ? -1 : Real().write(fd, buffer, count);
             };
         }},
        {"the kernel's copy, on its input",
         [](sys::Calls& c) {
             c.copyFileRange = [](int in, off_t* from, int out, std::size_t count) -> ssize_t {
                 return WouldBlock(in) ? -1 : Real().copyFileRange(in, from, out, count);
             };
         }},
        {"the kernel's copy, on its output",
         [](sys::Calls& c) {
             c.copyFileRange = [](int in, off_t* from, int out, std::size_t count) -> ssize_t {
                 return WouldBlock(out) ? -1 : Real().copyFileRange(in, from, out, count);
             };
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        // Drops the fault of the row before; otherwise the rows would pile up, and a later one
        // could pass because of an earlier row's fault.
        m_faults.Calls() = Real();
        g_calls = 0;
        c.inject(m_faults.Calls());
        ExpectRoundTrip(300000, 200);
        // A count of 0 would mean that the call was not used, or that its descriptor was blocking
        // from the start, and the round trip would then prove nothing about this row.
        EXPECT_GT(g_calls, 0) << "no call said it would block";
    }
}

TEST_F(InjectedCalls, ACallThatStillWouldBlockIsAFailureNotASpin) {
    const std::string base = Path("data");
    Write(base, Pattern(3000));
    // Unlike WouldBlock, this ignores the descriptor's flags, so making it block does not help. An
    // engine that retried on EAGAIN without a limit would never return from the split.
    m_faults.Calls().readAt = [](int, void*, std::size_t, off_t) -> ssize_t {
        ++g_calls;
        errno = EAGAIN;
        return -1;
    };
    RecordingFeedback feedback;
    ExpectFailure([&] { SplitFile(base, 1, feedback); }, "Stream read error");
    EXPECT_EQ(g_calls, 2) << "one call, and one more once the source blocks";
}

// Standard output, which the CLI writes with the same full write, may have
// been opened by the shell to append: making it block keeps that.
TEST_F(InjectedCalls, MakingADescriptorBlockKeepsItsOtherFlags) {
    Write(Path("log"), "first ");
    // O_APPEND decides where the bytes land. The new descriptor starts at offset 0, and "first "
    // and "second" are both six bytes, so losing the flag would leave just "second" in the file.
    const testing::Descriptor log(
        ::open(Path("log").c_str(), O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC));
    ASSERT_TRUE(log);
    m_faults.Calls().write = [](int fd, const void* buffer, std::size_t count) -> ssize_t {
        return WouldBlock(fd) ? -1 : Real().write(fd, buffer, count);
    };
    ASSERT_TRUE(WriteAll(log.Get(), "second", 6));
    EXPECT_EQ(Read(Path("log")), "first second");
    // Comparing the two masked bits with O_APPEND alone checks both halves: the append flag is
    // still set, and O_NONBLOCK has been cleared.
    EXPECT_EQ(::fcntl(log.Get(), F_GETFL) & (O_APPEND | O_NONBLOCK), O_APPEND);
}

// A split's short writes and copies, its full disk in a segment and its
// failed source read are rows of the side-by-side split's table of faults,
// which runs each at one stream and at several.
TEST_F(InjectedCalls, ShortWritesAndCopiesOfAJoinAreCompleted) {
    const std::string base = Path("data");
    Write(base, Pattern(300000));
    RecordingFeedback splitting, joining;
    ASSERT_TRUE(SplitFile(base, 200, splitting));
    // The faults are put in after the split, so the segments are whole and only the join meets
    // short calls.
    auto& calls = m_faults.Calls();
    calls.write = [](int fd, const void* buffer, std::size_t count) {
        return Real().write(fd, buffer, std::min<std::size_t>(count, 100));
    };
    // At most 1,000 bytes move per call, so the first segment of 204,800 bytes would need at least
    // 205 of them. The caller has to go on from the returned count, not from the count it asked
    // for.
    calls.copyFileRange = [](int in, off_t* from, int out, std::size_t count) {
        return Real().copyFileRange(in, from, out, std::min<std::size_t>(count, 1000));
    };
    Write(base, "to be replaced");
    ASSERT_TRUE(JoinFile(MainFileName(base), joining));
    EXPECT_EQ(Read(base), Pattern(300000));
}

TEST_F(InjectedCalls, AWriteThatStoresNothingIsAFullDisk) {
    const std::string base = Path("data");
    Write(base, Pattern(3000));
    // A result of 0 is neither an error nor progress, and errno says nothing about it. A loop that
    // only looked for -1 would call write again for ever.
    m_faults.Calls().write = [](int, const void*, std::size_t) -> ssize_t { return 0; };
    RecordingFeedback feedback;
    ExpectFailure([&] { SplitFile(base, 1, feedback); }, "Stream write error");
    // Called directly, because the split above already fails while writing segments and does not
    // get as far as its main file.
    ExpectFailure([&] { WriteMainFile(base, 3); }, "Stream write error");
    EXPECT_EQ(Names(), std::vector<std::string>{"data"});
}

TEST_F(InjectedCalls, AFailedSegmentReadEndsTheJoinAndKeepsTheOldFile) {
    const std::string base = Path("data");
    Write(base, Pattern(300000));
    RecordingFeedback splitting;
    ASSERT_TRUE(SplitFile(base, 100, splitting));
    // The text differs from the joined bytes, so reading it back tells a kept file from one that
    // was replaced or partly overwritten.
    Write(base, "the old file");
    const auto before = Names();
    auto& calls = m_faults.Calls();
    // read and copyFileRange are both made to fail on segment 2, so the outcome does not depend on
    // which way the bytes travel. Segment 1 is still copied, so the join has written something
    // when it fails. The return type is spelled out because a plain -1 is an int and the real call
    // returns ssize_t.
    calls.read = [](int fd, void* buffer, std::size_t count) -> ssize_t {
        if (IsSegment2(fd)) {
            errno = EIO;
            return -1;
        }
        return Real().read(fd, buffer, count);
    };
    calls.copyFileRange = [](int in, off_t* from, int out, std::size_t count) -> ssize_t {
        if (IsSegment2(in)) {
            errno = EIO;
            return -1;
        }
        return Real().copyFileRange(in, from, out, count);
    };
    RecordingFeedback joining;
    ExpectFailure([&] { JoinFile(MainFileName(base), joining); }, "Stream read error");
    EXPECT_EQ(Read(base), "the old file");
    EXPECT_EQ(Names(), before) << "no temporary file is left";
}

TEST_F(InjectedCalls, ASegmentShorterThanItsSizeEndsTheJoin) {
    const std::string base = Path("data");
    Write(base, Pattern(3000));
    RecordingFeedback splitting, joining;
    ASSERT_TRUE(SplitFile(base, 1, splitting));
    // The last segment (952 bytes): one that says 10 bytes more still fits
    // the set's sizes, so that only the copy finds it short.
    m_faults.Calls().fstat = [](int fd, struct stat* status) {
        const int result = Real().fstat(fd, status);
        // The size is only changed after a successful call, as a failed fstat fills nothing in.
        // The last segment then claims 962 bytes, still no more than the 1,024 of a full one, and
        // the copy meets the end of the file after 952.
        if (result == 0 && PathOf(fd).ends_with(".3.fss"))
            status->st_size += 10;
        return result;
    };
    ExpectFailure([&] { JoinFile(MainFileName(base), joining); }, "Stream read error");
    EXPECT_EQ(Read(base), Pattern(3000));
}

TEST_F(InjectedCalls, ASegmentThatVanishedSinceTheCheckEndsTheJoin) {
    const std::string base = Path("data");
    Write(base, Pattern(3000));
    RecordingFeedback splitting, joining;
    ASSERT_TRUE(SplitFile(base, 1, splitting));
    Write(base, "the old file");
    const auto before = Names();
    // Segment 2 opens for the check, and is gone when its turn comes.
    m_faults.Calls().open = [](int folder, const char* path, int flags, mode_t mode) {
        // The count goes up only for paths that end in .2.fss, since && stops at the first false
        // operand. The first such open passes, the second fails; opens after that would pass
        // again.
        if (std::string_view(path).ends_with(".2.fss") && ++g_calls == 2) {
            errno = ENOENT;
            return -1;
        }
        return Real().open(folder, path, flags, mode);
    };
    ExpectFailure([&] { JoinFile(MainFileName(base), joining); },
                  "Cannot open file \"" + SegmentFileName(base, 2) +
                      "\". No such file or directory");
    // One position was reported, for segment 1: 1,024 of 3,000 bytes is 34 percent. The failure
    // comes before segment 2 can report its own.
    EXPECT_EQ(joining.SegmentPositions(), std::vector<int>{34});
    EXPECT_EQ(Read(base), "the old file");
    EXPECT_EQ(Names(), before);
}

TEST_F(InjectedCalls, AFullDiskEndsSplitAndJoinCleanly) {
    const std::string base = Path("data");
    Write(base, Pattern(300000));
    RecordingFeedback splitting;
    ASSERT_TRUE(SplitFile(base, 100, splitting));
    Write(base, "the old file");
    const auto before = Names();
    {
        // The joined file needs 300,000 bytes, so the limit is met inside segment 2, with segment
        // 1 (102,400 bytes) already copied. The limit ends with this block, because the Write of
        // 300,000 bytes that follows could not pass it.
        FileSizeLimit limit(150000);
        RecordingFeedback joining;
        ExpectFailure([&] { JoinFile(MainFileName(base), joining); }, "Stream write error");
        EXPECT_EQ(Read(base), "the old file");
        EXPECT_EQ(Names(), before) << "no temporary file is left";
    }
    // The disk fills up in the kernel's copy of a segment, and in its first
    // piece.
    Write(base, Pattern(300000));
    // Segment size in KB, then the limit in bytes. A segment of 204,800 bytes meets the limit at
    // 150,000, and one of 4,096 bytes meets it at 3,000, so in both rows the first segment already
    // fails.
    for (const auto& sizes : {std::pair(200, 150000), std::pair(4, 3000)}) {
        const std::int32_t segmentKB = sizes.first;
        FileSizeLimit limit(sizes.second);
        RecordingFeedback feedback;
        ExpectFailure([&] { SplitFile(base, segmentKB, feedback); }, "Stream write error");
    }
    EXPECT_EQ(Names(), (std::vector<std::string>{"data", "data.1.fss", "data.2.fss", "data.3.fss"}))
        << "the main file of the old set is gone, the failed segment never took a name";
    // The old set was split at 100 KB and the new ones at 200 and 4 KB, so a replaced or
    // half-written segment 1 would differ from these 102,400 bytes.
    EXPECT_EQ(Read(SegmentFileName(base, 1)), Pattern(100 * 1024)) << "the old segment 1 changed";
}

TEST_F(InjectedCalls, WithoutTheKernelCopyBytesGoThroughTheBuffer) {
    m_faults.Calls().copyFileRange = [](int, off_t*, int, std::size_t) -> ssize_t {
        ++g_calls;
        errno = EXDEV;
        return -1;
    };
    ExpectRoundTrip(300000, 100);
    // Split and join handle three segments each, so asking again for each segment would give 6.
    // Two means that an operation remembers the refusal for its remaining segments.
    EXPECT_EQ(g_calls, 2) << "asked once per operation";
}

TEST_F(InjectedCalls, WithoutUnnamedFilesATemporaryNameIsUsedAndRemoved) {
    m_faults.Calls().open = [](int folder, const char* path, int flags, mode_t mode) {
        // O_TMPFILE is made of several bits and contains O_DIRECTORY, so the whole mask has to be
        // compared. Testing for any shared bit would also refuse a plain open of a folder.
        if ((flags & O_TMPFILE) == O_TMPFILE) {
            errno = EOPNOTSUPP;
            return -1;
        }
        return Real().open(folder, path, flags, mode);
    };
    ExpectRoundTrip(3000, 1);
    // The source, three segments and the main file; a temporary name left behind would make it
    // six.
    EXPECT_EQ(Names().size(), 5u);

    // The open fault above stays in force, so this join also works under a temporary name. Other
    // segments get EXDEV and fall back to the buffer, while segment 2 fails with EIO here and in
    // read below.
    m_faults.Calls().copyFileRange = [](int in, off_t*, int, std::size_t) -> ssize_t {
        errno = IsSegment2(in) ? EIO : EXDEV;
        return -1;
    };
    m_faults.Calls().read = [](int fd, void* buffer, std::size_t count) -> ssize_t {
        if (IsSegment2(fd)) {
            errno = EIO;
            return -1;
        }
        return Real().read(fd, buffer, count);
    };
    RecordingFeedback joining;
    ExpectFailure([&] { JoinFile(Path("data.fsm"), joining); }, "Stream read error");
    EXPECT_EQ(Names().size(), 5u) << "the temporary file is removed";
}

TEST_F(InjectedCalls, ADurableSplitFlushesOnceNotPerSegment) {
    // The counters are static so that lambdas without captures can reach them, and atomic because
    // several streams may start their writeback at the same time.
    static std::atomic<int> syncs = 0;
    static std::atomic<int> fsyncs = 0;
    static std::atomic<int> writebacks = 0;
    m_faults.Calls().syncfs = [](int fd) { return ++syncs, Real().syncfs(fd); };
    m_faults.Calls().fsync = [](int fd) { return ++fsyncs, Real().fsync(fd); };
    m_faults.Calls().startWriteback = [](int fd) {
        return ++writebacks, Real().startWriteback(fd);
    };
    Write(Path("data"), Pattern(20 * 1024));
    // Also with segments copied side by side, each starting its own writeback.
    for (const unsigned streams : {0u, 4u}) {
        SCOPED_TRACE(std::to_string(streams) + " streams");
        // Cleared for each number of streams, since the exact counts below hold for a single
        // split.
        syncs = fsyncs = writebacks = 0;
        RecordingFeedback feedback;
        ASSERT_TRUE(SplitFile(Path("data"), 1, feedback,
                              SplitOptions{.durable = true, .streams = streams}));
        // One syncfs flushes the file system that holds the segments, so the number of full
        // flushes does not grow with the number of segments.
        EXPECT_EQ(syncs, 1);
        EXPECT_EQ(fsyncs, 2) << "the main file and its folder";
        // 20 * 1,024 bytes at 1 KB make 20 segments, and each starts its writeback once.
        EXPECT_EQ(writebacks, 20);
    }
}

TEST_F(InjectedCalls, ASourceFoundEmptyThatGrewStillMovesTheBar) {
    m_faults.Calls().fstat = [](int fd, struct stat* status) {
        const int result = Real().fstat(fd, status);
        // The size reads as 0 while the bytes are there, as if the file had grown after it was
        // looked at. The split therefore has to read on to the real end and not stop at the
        // reported size.
        status->st_size = 0;
        return result;
    };
    Write(Path("growing"), Pattern(3000));
    RecordingFeedback feedback;
    ASSERT_TRUE(SplitFile(Path("growing"), 1, feedback));
    // A total of 0 gives nothing to divide by, so each of the three segments reports 100 instead
    // of a share.
    EXPECT_EQ(feedback.SegmentPositions(), (std::vector<int>{100, 100, 100}));
    EXPECT_EQ(Read(SegmentFileName(Path("growing"), 3)), Pattern(3000).substr(2048));
}

TEST_F(InjectedCalls, ASourceThatNeedsMoreSegmentsThanAMainFileCountsIsRefused) {
    static off_t reportedSize = 0;
    m_faults.Calls().fstat = [](int fd, struct stat* status) {
        const int result = Real().fstat(fd, status);
        status->st_size = reportedSize;
        return result;
    };
    Write(Path("huge"), Pattern(10));
    // The cast comes first so that the product is worked out in off_t: 2147483647 * 1024 is
    // 2,199,023,254,528, far beyond an int.
    const off_t most = off_t{2147483647} * 1024;
    // One byte more than the largest count of full segments can hold needs segment 2147483648,
    // which a signed 32-bit count cannot express.
    reportedSize = most + 1;
    RecordingFeedback refused;
    EXPECT_FALSE(SplitFile(Path("huge"), 1, refused));
    EXPECT_EQ(refused.Message(), "Error: This file needs more than 2147483647 segments.  Choose a "
                                 "larger segment size.");
    // The refusal comes before anything is created, and it is a false result with a message, not
    // an exception.
    EXPECT_EQ(Names(), std::vector<std::string>{"huge"});
    reportedSize = most;
    RecordingFeedback accepted;
    // Exactly at the limit the split is accepted. The file really has 10 bytes, so the split ends
    // there and does not go on to the reported size.
    EXPECT_TRUE(SplitFile(Path("huge"), 1, accepted));
}

// The file that is given its name only when it is complete: its descriptor
// has no name yet, or a hidden one.
bool IsPendingFile(int fd) {
    const std::string path = PathOf(fd);
    // Linux shows a file without a name in /proc/self/fd with " (deleted)" after its path. The
    // second test finds the hidden name that is used where such files cannot be made.
    return path.ends_with(" (deleted)") || path.find("/.partwright-") != std::string::npos;
}

// A close that reports lost data (EIO) for the file not yet named.
void FailTheCloseOfThePendingFile(sys::Calls& c) {
    c.close = [](int fd) {
        if (IsPendingFile(fd)) {
            // The descriptor really is closed before the error is reported, as on Linux, where a
            // close that fails has still released it. The pending check has to come earlier, as it
            // looks the path up through the descriptor, and errno is set afterwards so that the
            // real call cannot change it.
            Real().close(fd);
            errno = EIO;
            return -1;
        }
        return Real().close(fd);
    };
}

// Each system call between the join's last copied byte and the name: one
// that fails is the join's own refusal, the old file stays and nothing is left;
// one that is only a hint changes nothing.
TEST_F(InjectedCalls, EachSeamOfTheJoinsCommitHasItsOutcome) {
    struct Case {
        const char* call;
        void (*inject)(sys::Calls&);
        bool completes;
    };
    const Case cases[] = {
        {"close of the new file", FailTheCloseOfThePendingFile, false},
        {"rename",
         [](sys::Calls& c) {
             // The comma expression sets errno and then yields -1, which is what a failing system
             // call looks like to its caller.
             c.rename = [](int, const char*, int, const char*) { return errno = EIO, -1; };
         },
         false},
        {"linkat of the unnamed file",
         [](sys::Calls& c) {
             c.linkat = [](int, const char*, int, const char*, int) { return errno = ENOSPC, -1; };
         },
         false},
        {"fchmod", [](sys::Calls& c) { c.fchmod = [](int, mode_t) { return errno = EPERM, -1; }; },
         false},
        {"fchown, which only root may do in full",
         [](sys::Calls& c) { c.fchown = [](int, uid_t, gid_t) { return errno = EPERM, -1; }; },
         true},
        {"flock of the old file, on a file system that keeps no locks",
         [](sys::Calls& c) {
             c.flock = [](int fd, int operation) {
                 // Only the file being replaced is refused its lock: names such as data.1.fss and
                 // data.fsm do not end in "/data", so locks on the other files go to the real
                 // call.
                 return PathOf(fd).ends_with("/data") ? (errno = ENOLCK, -1)
                                                      : Real().flock(fd, operation);
             };
         },
         true},
        {"fallocate, a hint",
         [](sys::Calls& c) {
             c.fallocate = [](int, int, off_t, off_t) { return errno = EOPNOTSUPP, -1; };
         },
         true},
    };
    const std::string base = Path("data");
    Write(base, Pattern(3000));
    RecordingFeedback splitting;
    ASSERT_TRUE(SplitFile(base, 1, splitting));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        // Written again for each row, because a row that completes leaves the joined bytes under
        // this name.
        Write(base, "the old file");
        const auto before = Names();
        m_faults.Calls() = Real();
        c.inject(m_faults.Calls());
        RecordingFeedback joining;
        const bool joined = JoinFile(MainFileName(base), joining);
        m_faults.Calls() = Real();
        EXPECT_EQ(joined, c.completes);
        // A failure in these steps shows as a message and a false result. An exception from
        // JoinFile would not be caught here and would fail the test.
        EXPECT_EQ(joining.Message(), c.completes
                                         ? "Information: Complete!"
                                         : "Error:  Can't recreate file.  Please try again.");
        EXPECT_EQ(Read(base), c.completes ? Pattern(3000) : "the old file");
        EXPECT_EQ(Names(), before) << "a file was left behind";
    }
}

// The order of the flushes and the name, as a crash would find them: a file
// that replaces another is on the disk before it takes the name, and the
// folder after; a new name needs neither. What a flush that fails leaves.
std::vector<std::string> g_commitSteps;

TEST_F(InjectedCalls, AJoinOverAFileFlushesItBeforeItTakesTheName) {
    m_faults.Calls().fsync = [](int fd) {
        struct stat status;
        // Tells a folder's flush from a file's by the type behind the descriptor. It uses the
        // system's own fstat, so the check does not pass through the table.
        g_commitSteps.push_back(::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)
                                    ? "flush the folder"
                                    : "flush the file");
        return Real().fsync(fd);
    };
    m_faults.Calls().rename = [](int from, const char* fromName, int to, const char* toName) {
        g_commitSteps.push_back("take the name");
        return Real().rename(from, fromName, to, toName);
    };
    // A file whose name is free is linked straight to it; one that replaces
    // another goes through its hidden name first.
    m_faults.Calls().linkat = [](int from, const char* fromName, int to, const char* toName,
                                 int flags) {
        // The link is made first and recorded only if it worked, since a failed attempt has not
        // taken a name. Linking to a hidden .partwright- name is left out too, because the real
        // name is taken later by the rename.
        const int result = Real().linkat(from, fromName, to, toName, flags);
        if (result == 0 && !std::string_view(toName).starts_with(".partwright-"))
            g_commitSteps.push_back("take the name");
        return result;
    };
    const std::string base = Path("data");
    Write(base, Pattern(3000));
    RecordingFeedback splitting;
    ASSERT_TRUE(SplitFile(base, 1, splitting));
    const struct {
        const char* what;
        bool existing;
        std::vector<std::string> steps;
    } cases[] = {
        {"over an existing file", true, {"flush the file", "take the name", "flush the folder"}},
        {"under a new name", false, {"take the name"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Frees the name for the second row, which has to find nothing there; the first row then
        // writes its old file anew.
        std::filesystem::remove(base);
        if (c.existing)
            Write(base, "the old file");
        // Clears what came before the join: the split above also links its files to their names,
        // and its steps would otherwise stand in front of those of the first row.
        g_commitSteps.clear();
        RecordingFeedback joining;
        EXPECT_TRUE(JoinFile(MainFileName(base), joining));
        EXPECT_EQ(g_commitSteps, c.steps);
        EXPECT_EQ(Read(base), Pattern(3000));
    }

    Write(base, "the old file");
    const auto before = Names();
    // Replaces the recording fsync with one that fails. The flush comes before the rename, so the
    // failure is met while the name still belongs to the old file.
    m_faults.Calls().fsync = [](int) { return errno = EIO, -1; };
    RecordingFeedback joining;
    // A failed flush is thrown as a write error, whereas the failed steps in the commit test above
    // end in a false result with a message.
    ExpectFailure<EWriteError>([&] { JoinFile(MainFileName(base), joining); },
                               "Stream write error");
    EXPECT_EQ(Read(base), "the old file");
    EXPECT_EQ(Names(), before) << "a file was left behind";
}

// The same for the main file, which a split writes last, and the old main
// file, which goes first.
TEST_F(InjectedCalls, EachSeamOfTheMainFileHasItsOutcome) {
    struct Case {
        const char* call;
        void (*inject)(sys::Calls&);
        // An @ stands for the path of the base file, which is known only at run time; the loop
        // puts it in before comparing.
        const char* failure;  // empty: the split completes
        bool durable = false; // a durable split, which flushes (slowly)
        // From the start; else once the segments, which are new files
        // named when whole too, have their names.
        bool fromTheStart = false;
    };
    const Case cases[] = {
        {"unlink of the old main file",
         [](sys::Calls& c) {
             c.unlink = [](int folder, const char* name) {
                 // Only the main file refuses to go; other names are still unlinked, so removing
                 // temporary files or old segments is not disturbed.
                 return std::string_view(name).ends_with(".fsm") ? (errno = EBUSY, -1)
                                                                 : Real().unlink(folder, name);
             };
         },
         "Cannot create file \"@.fsm\". Device or resource busy", false, true},
        {"close of the new main file", FailTheCloseOfThePendingFile,
         "Cannot create file \"@.fsm\". Input/output error"},
        // The new main file is linked straight to a free name: it is renamed
        // only over a file that took the name meanwhile.
        {"rename over a file that took the name meanwhile",
         [](sys::Calls& c) {
             c.linkat = [](int fromFolder, const char* from, int toFolder, const char* to,
                           int flags) {
                 // Only links to the main file's name report that it is taken. A link to a hidden
                 // name still works, which lets the engine get as far as the rename that fails
                 // below.
                 return std::string_view(to).ends_with(".fsm")
                            ? (errno = EEXIST, -1)
                            : Real().linkat(fromFolder, from, toFolder, to, flags);
             };
             c.rename = [](int, const char*, int, const char*) { return errno = EIO, -1; };
         },
         "Cannot create file \"@.fsm\". Input/output error"},
        {"linkat of the unnamed file",
         [](sys::Calls& c) {
             c.linkat = [](int, const char*, int, const char*, int) { return errno = ENOSPC, -1; };
         },
         "Cannot create file \"@.fsm\". No space left on device"},
        {"fchmod to the old main file's mode",
         [](sys::Calls& c) { c.fchmod = [](int, mode_t) { return errno = EPERM, -1; }; },
         "Cannot create file \"@.fsm\". Operation not permitted"},
        {"fsync of the durable main file",
         [](sys::Calls& c) { c.fsync = [](int) { return errno = EIO, -1; }; }, "Stream write error",
         true},
        {"the head start of the durable segments' writeback, a hint",
         [](sys::Calls& c) { c.startWriteback = [](int) { return errno = ENOSYS, -1; }; }, "", true,
         true},
    };
    const std::string base = Path("data");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        // A row leaves segments and perhaps a main file behind, so each one starts from an empty
        // folder with a fresh source and an old main file for three segments.
        std::filesystem::remove_all(Folder());
        std::filesystem::create_directory(Folder());
        Write(base, Pattern(3000));
        Write(MainFileName(base), MainFileText(base, 3));
        m_faults.Calls() = Real();
        RecordingFeedback feedback;
        if (c.fromTheStart)
            c.inject(m_faults.Calls());
        else
            feedback.afterSegment = [&](int done) {
                // 3,000 bytes at 1 KB make three segments, so the fault is in place only after the
                // last of them. Injected earlier, a failing close or linkat would hit segment 1,
                // and the split would not reach its main file.
                if (done == 3)
                    c.inject(m_faults.Calls());
            };
        std::string failure;
        try {
            // A thrown failure leaves before the expectation is evaluated and is compared as text
            // further down. A split that returns false without throwing fails here.
            EXPECT_TRUE(SplitFile(base, 1, feedback, SplitOptions{.durable = c.durable}));
        } catch (const Failure& thrown) {
            failure = thrown.Message();
        }
        // The checks below and the next row's clean-up must run without the fault.
        m_faults.Calls() = Real();
        std::string expected = c.failure;
        if (const auto at = expected.find('@'); at != std::string::npos)
            expected.replace(at, 1, base);
        EXPECT_EQ(failure, expected);
        const auto names = Names();
        EXPECT_TRUE(std::none_of(names.begin(), names.end(), [](const std::string& n) {
            return n.starts_with(".");
        })) << "a temporary file was left behind";
        // An empty text means that the split had to complete, so the new main file must be there
        // in full.
        if (expected.empty()) {
            EXPECT_EQ(Read(MainFileName(base)), MainFileText(base, 3));
        } else if (!std::string_view(c.call).starts_with("unlink")) {
            EXPECT_FALSE(testing::Exists(MainFileName(base)))
                << "the old main file went with its set";
        }
    }
}

// A split's segments of a few MiB go through the kernel's pipe where the file
// system is ext4 or tmpfs; the tests say it is, wherever they run.
class InjectedPipeCalls : public InjectedCalls {
protected:
    // 5,243,657 bytes, which at 2,048 KB give two segments of 2,097,152 and a last one of
    // 1,049,353. The odd 777 bytes keep the end from falling on a page or pipe boundary.
    static constexpr std::size_t kSize = 5 * 1024 * 1024 + 777;
    static constexpr std::int32_t kSegmentKB = 2048;

    void SetUp() override {
        InjectedCalls::SetUp();
        g_splices = 0;
        SayExt4();
    }

    // Assigning Real() to the table undoes this as well, so a test that resets the table has to
    // call it again.
    void SayExt4() {
        m_faults.Calls().fileSystemType = [](int, long* type) {
            *type = 0xEF53;
            return 0;
        };
    }

    // Lets one splice function tell filling from draining: the pipe is the output when the source
    // is read, and the input when the segment is written.
    static bool IsPipe(int fd) {
        struct stat status;
        return ::fstat(fd, &status) == 0 && S_ISFIFO(status.st_mode);
    }

    static inline int g_splices = 0;
};

TEST_F(InjectedPipeCalls, PipedCopiesAreRetriedAndCompleted) {
    g_interruptsBeforeEachCall = g_pendingInterrupts = 3;
    // Calls are counted before the interruption is decided, so refused ones count too. Capped at
    // 100,000 bytes, the three segments need at least 21, 21 and 11 fills, 53 in all, and as many
    // drains.
    m_faults.Calls().splice = [](int in, off_t* from, int out, std::size_t count) -> ssize_t {
        ++g_splices;
        return Interrupt() ? -1
                           : Real().splice(in, from, out, std::min<std::size_t>(count, 100000));
    };
    ExpectRoundTrip(kSize, kSegmentKB);
    EXPECT_GT(g_splices, 100) << "the split went through the pipe";
}

TEST_F(InjectedPipeCalls, ASpliceThatWouldBlockMakesItsFileBlock) {
    m_faults.Calls().splice = [](int in, off_t* from, int out, std::size_t count) -> ssize_t {
        ++g_splices;
        // The pipe's own ends never block here: it is empty before each fill.
        const int file = IsPipe(in) ? out : in;
        // Checks the flags of the file at either end, so the source is made to block on the first
        // fill and a segment on its first drain.
        return WouldBlock(file) ? -1 : Real().splice(in, from, out, count);
    };
    ExpectRoundTrip(kSize, kSegmentKB);
    EXPECT_GT(g_calls, 1) << "both the source and a segment said they would block";
    EXPECT_GT(g_splices, 10) << "the split went through the pipe";
}

TEST_F(InjectedPipeCalls, WhereThePipeCannotServeTheOtherCopiesTakeOver) {
    struct Case {
        const char* what;
        void (*fault)(sys::Calls&);
    };
    const Case cases[] = {
        {"no pipe", [](sys::Calls& c) { c.makePipe = [](int*) { return errno = EMFILE, -1; }; }},
        {"a small pipe",
         [](sys::Calls& c) { c.setPipeSize = [](int, int) { return errno = EPERM, -1; }; }},
        {"a file that cannot be spliced from",
         [](sys::Calls& c) {
             c.splice = [](int in, off_t* from, int out, std::size_t count) -> ssize_t {
                 // Refuses the fill, so nothing has entered the pipe yet and the other copy can
                 // start from where the source stands.
                 return IsPipe(in) ? Real().splice(in, from, out, count) : (errno = EINVAL, -1);
             };
         }},
        {"a file that cannot be spliced to, with the pipe full",
         [](sys::Calls& c) {
             c.splice = [](int in, off_t* from, int out, std::size_t count) -> ssize_t {
                 // Refuses the drain after a fill that worked. The bytes in the pipe have already
                 // been taken from the source, so the copy that takes over must write them too;
                 // the round trip would show them missing.
                 return IsPipe(out) ? Real().splice(in, from, out, count) : (errno = EINVAL, -1);
             };
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_faults.Calls() = Real();
        // Has to come after the reset, which would undo it, and without it the split might not try
        // the pipe at all. The row's own fault goes in last, on top of both.
        SayExt4();
        c.fault(m_faults.Calls());
        ExpectRoundTrip(kSize, kSegmentKB);
    }
}

TEST_F(InjectedPipeCalls, AFullDiskInThePipedCopyEndsTheSplitCleanly) {
    const std::string base = Path("data");
    Write(base, Pattern(kSize));
    RecordingFeedback splitting;
    ASSERT_TRUE(SplitFile(base, kSegmentKB, splitting));
    {
        // 1,572,864 bytes is less than a segment of 2,097,152, so the limit is met part of the way
        // through the first segment, after some of it has been written.
        FileSizeLimit limit(1536 * 1024);
        RecordingFeedback feedback;
        ExpectFailure([&] { SplitFile(base, kSegmentKB, feedback); }, "Stream write error");
    }
    EXPECT_EQ(Names(), (std::vector<std::string>{"data", "data.1.fss", "data.2.fss", "data.3.fss"}))
        << "the main file of the old set is gone, the failed segment never took a name";
    // The new split would give segment 1 the same bytes, so this shows that a whole segment stands
    // under the name and not the part written before the limit.
    EXPECT_EQ(Read(SegmentFileName(base, 1)), Pattern(kSegmentKB * 1024))
        << "the old segment 1 changed";
}

} // namespace
} // namespace partwright
