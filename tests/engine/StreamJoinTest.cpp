/*
 * Joins split sets to an open descriptor and checks that the bytes sent are the original ones,
 * that the set's folder stays as it was, and that a damaged segment never goes out whole. The
 * fixture splits known bytes and removes the source; a test may then damage or disturb the set
 * before or during JoinToStream, and compares the bytes collected, the outcome and, in some tests,
 * the folder. Collected bytes are asked for only after the join has returned, because asking
 * closes the write end of a pipe.
 */
#include "Fixtures.h"
#include "files/File.h"
#include "hashing/ChecksumVerifier.h"

#include <partwright/ChecksumListName.h>
#include <partwright/Failure.h>
#include <partwright/Join.h>
#include <partwright/MainFile.h>
#include <partwright/Operations.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

namespace partwright {
namespace {

using testing::RandomBytes;
using testing::RecordingFeedback;
using testing::TempFolderTest;

// Segments that fit the join's buffer whole, and segments that do not.
constexpr std::int32_t kSmallKB = 100;
constexpr std::int32_t kLargeKB = 3000;

// Where the joined bytes go: a pipe, whose reader keeps what it reads, or an
// unnamed file in memory.
class Sink {
public:
    // A pipe holds a limited amount, so a thread has to drain it while the join writes, or the
    // join would block once it is full. A file in memory takes everything and needs no reader.
    explicit Sink(bool pipe) {
        if (!pipe) {
            m_write = File(::memfd_create("joined", MFD_CLOEXEC));
            return;
        }
        int ends[2];
        EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        m_write = File(ends[1]);
        // The thread owns the read end and appends to m_bytes through this, so the sink must stay
        // where it was built until the thread has been joined. It starts after all members exist.
        m_reader = std::thread([read = ends[0], this] {
            char bytes[65536];
            ssize_t got;
            while ((got = ::read(read, bytes, sizeof bytes)) > 0)
                m_bytes.append(bytes, static_cast<std::size_t>(got));
            ::close(read);
        });
    }
    // Joins the reader even when a test never asked for the bytes; destroying a thread that is
    // still joinable would end the process.
    ~Sink() { Bytes(); }

    int Fd() const { return m_write.Fd(); }
    // All that was written, once the writer is done.
    const std::string& Bytes() {
        // Closing the write end comes first: the reader sees the end of the data only then, and
        // joining before that would wait forever. Until the join, m_bytes belongs to the reader
        // thread. A later call finds nothing to join and returns the same bytes.
        if (m_reader.joinable()) {
            static_cast<void>(m_write.Close());
            m_reader.join();
        } else if (m_write.Fd() >= 0) {
            struct stat status;
            EXPECT_EQ(::fstat(m_write.Fd(), &status), 0);
            // The file in memory is read from offset 0 whatever its current position, which stands
            // at the end after the writes.
            m_bytes.resize(static_cast<std::size_t>(status.st_size));
            EXPECT_EQ(::pread(m_write.Fd(), m_bytes.data(), m_bytes.size(), 0),
                      static_cast<ssize_t>(m_bytes.size()));
        }
        return m_bytes;
    }

private:
    File m_write;
    std::thread m_reader;
    std::string m_bytes;
};

// Holds one set and the bytes it was made from. The helpers are public because the spoiling
// functions of a later test reach them through a StreamJoinTest&, which C++ does not allow for
// protected members from a derived test class.
class StreamJoinTest : public TempFolderTest {
public:
    // Splits three segments and a bit of segmentKB each.
    void MakeSet(std::int32_t segmentKB, bool checksums) {
        m_segment = static_cast<std::size_t>(segmentKB) * 1024;
        // The 5000 extra bytes make a short fourth segment: with 100 KB segments the file has 3 *
        // 102400 + 5000 = 312200 bytes.
        m_bytes = RandomBytes(3 * m_segment + 5000, 19);
        Write(Base(), m_bytes);
        RecordingFeedback feedback;
        ASSERT_TRUE(SplitFile(Base(), segmentKB, feedback, {.checksums = checksums}));
        // With the source gone, a join that wrote a file under this name would show up as a change
        // of the folder.
        ASSERT_EQ(::unlink(Base().c_str()), 0);
    }
    std::string Base() const { return Path("data.bin"); }
    std::string SegmentPath(int k) const { return SegmentFileName(Base(), k); }
    // Numbers count from 1 and both ends are included. Segments(1, 2) is the first two segments,
    // and Segments(1, 0) is empty, which is what is expected when segment 1 itself is damaged.
    std::string Segments(int first, int last) const {
        return m_bytes.substr((first - 1) * m_segment, (last - first + 1) * m_segment);
    }

    std::size_t m_segment = 0;
    std::string m_bytes;
};

TEST_F(StreamJoinTest, WritesTheFileAndCreatesNothing) {
    for (const std::int32_t segmentKB : {kSmallKB, kLargeKB}) {
        for (const bool checksums : {false, true}) {
            for (const bool pipe : {true, false}) {
                SCOPED_TRACE(std::to_string(segmentKB) + " KB, list " + std::to_string(checksums) +
                             ", pipe " + std::to_string(pipe));
                MakeSet(segmentKB, checksums);
                const auto before = testing::Snapshot(Folder());
                Sink sink(pipe);
                RecordingFeedback feedback;
                EXPECT_TRUE(JoinToStream(MainFileName(Base()), sink.Fd(), feedback));
                EXPECT_EQ(feedback.Message(), "Information: Complete!");
                // The positions follow the count of segments and not their bytes: four segments
                // step by 26 and end at 100, while by bytes the first of the small ones would end
                // near 33 (102400 of 312200).
                EXPECT_EQ(feedback.SegmentPositions(), (std::vector<int>{26, 52, 78, 100}));
                // Compared inside EXPECT_TRUE so that a failure prints a size and not megabytes of
                // binary data.
                EXPECT_TRUE(sink.Bytes() == m_bytes) << sink.Bytes().size() << " bytes";
                EXPECT_EQ(testing::Snapshot(Folder()), before);
            }
        }
    }
}

TEST_F(StreamJoinTest, ADamagedSegmentEndsItAfterTheSegmentsBefore) {
    for (const std::int32_t segmentKB : {kSmallKB, kLargeKB}) {
        for (const int damaged : {1, 3}) {
            SCOPED_TRACE(std::to_string(segmentKB) + " KB, segment " + std::to_string(damaged));
            MakeSet(segmentKB, true);
            std::string bytes = Read(SegmentPath(damaged));
            // One flipped bit in the last byte keeps the length, so only the checksum can tell.
            // Being last, it also shows that a large segment is read to its end before its first
            // piece goes out.
            bytes[bytes.size() - 1] = static_cast<char>(bytes.back() ^ 1);
            Write(SegmentPath(damaged), bytes);
            Sink sink(true);
            RecordingFeedback feedback;
            EXPECT_FALSE(JoinToStream(MainFileName(Base()), sink.Fd(), feedback));
            EXPECT_EQ(feedback.Message(), "Error: " + texts::DamagedSegment(SegmentPath(damaged)));
            EXPECT_TRUE(sink.Bytes() == Segments(1, damaged - 1)) << sink.Bytes().size();
        }
    }
}

// The bytes sent are the bytes compared: a segment found changed as it is
// read to go out, after the look that found it whole, never goes out whole,
// and one that fits the buffer not at all.
TEST_F(StreamJoinTest, ASegmentChangedAfterItsCheckNeverGoesOutWhole) {
    for (const std::int32_t segmentKB : {kSmallKB, kLargeKB}) {
        SCOPED_TRACE(std::to_string(segmentKB) + " KB");
        MakeSet(segmentKB, true);
        struct stat segment;
        ASSERT_EQ(::stat(SegmentPath(2).c_str(), &segment), 0);
        // Static, because the replacement below captures nothing and can still use them. Their
        // values outlast a round, so each round sets them again.
        static ino_t changed;
        static int readsFromItsStart;
        changed = segment.st_ino;
        readsFromItsStart = 0;
        testing::FaultInjection faults;
        // The workers' look reads with read(); the bytes to be sent are read
        // at their offsets.
        faults.Calls().readAt = [](int fd, void* buffer, std::size_t count,
                                   off_t offset) -> ssize_t {
            const ssize_t got = sys::RealSystem().readAt(fd, buffer, count, offset);
            struct stat status;
            // The inode tells the segment from the others whichever descriptor it was opened on,
            // and offset 0 limits the change to its first piece.
            if (got > 0 && offset == 0 && ::fstat(fd, &status) == 0 && status.st_ino == changed) {
                ++readsFromItsStart;
                // Changes the bytes handed to the caller and leaves the file alone, so the earlier
                // look still finds the segment whole.
                static_cast<char*>(buffer)[0] ^= 1;
            }
            return got;
        };
        Sink sink(true);
        RecordingFeedback feedback;
        EXPECT_FALSE(JoinToStream(MainFileName(Base()), sink.Fd(), feedback));
        // A single read from the start means that the bytes hashed on the way out are the bytes
        // sent, with no second read between the two.
        EXPECT_EQ(readsFromItsStart, 1);
        EXPECT_EQ(feedback.Message(), "Error: " + texts::DamagedSegment(SegmentPath(2)));
        if (segmentKB == kSmallKB) {
            EXPECT_TRUE(sink.Bytes() == Segments(1, 1)) << sink.Bytes().size();
        } else {
            // A large segment goes out in pieces before its last byte has been hashed, so part of
            // it may arrive, but the total stays short of two whole segments.
            EXPECT_LT(sink.Bytes().size(), 2 * m_segment);
            EXPECT_TRUE(sink.Bytes().starts_with(Segments(1, 1)));
        }
    }
}

TEST_F(StreamJoinTest, WritesNothingForASetThatCannotBeJoined) {
    const struct {
        const char* what;
        // Segment 1 sets the size the others are measured against, so one byte added to it makes
        // the message name segment 2: 102400 against 102401.
        std::function<void(StreamJoinTest&)> spoil;
        std::string message = {}; // the Error box; empty: a thrown open failure
    } cases[] = {
        {"the last segment missing",
         [](StreamJoinTest& test) { ASSERT_EQ(::unlink(test.SegmentPath(4).c_str()), 0); }},
        {"segment 1 grown",
         [](StreamJoinTest& test) { testing::AppendBytes(test.SegmentPath(1), "x"); },
         "Error: Segment \"" + Path("data.bin.2.fss") +
             "\" is damaged: it holds 102400 bytes where segment 1 holds 102401."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new set for each case, so that one case's damage does not reach the next. Without
        // checksums, a missing file or a wrong size is all there is to find.
        MakeSet(kSmallKB, false);
        c.spoil(*this);
        Sink sink(true);
        RecordingFeedback feedback;
        if (c.message.empty()) {
            EXPECT_THROW(JoinToStream(MainFileName(Base()), sink.Fd(), feedback), EFOpenError);
        } else {
            EXPECT_FALSE(JoinToStream(MainFileName(Base()), sink.Fd(), feedback));
            EXPECT_EQ(feedback.Message(), c.message);
        }
        // Segments 1 to 3 are intact when only the fourth is missing, yet none is sent: the set is
        // looked over before the first byte goes out.
        EXPECT_EQ(sink.Bytes(), "");
    }
}

// The set stays as it was while it streams: a split of the same name, started
// as the first segment has gone out, refuses and changes nothing.
TEST_F(StreamJoinTest, NoSplitChangesTheSetWhileItStreams) {
    MakeSet(kSmallKB, false);
    const auto set = testing::Snapshot(Folder());
    // Runs a split from inside the join's own progress callback, which puts it in the middle of
    // the streaming without a second thread or any timing.
    struct SplitMidway : RecordingFeedback {
        std::string base;
        bool tried = false;
        bool splitRefused = false;
        std::string splitMessage;
        void BytesDone(std::uint64_t done, std::uint64_t total) override {
            RecordingFeedback::BytesDone(done, total);
            if (tried)
                return;
            // Set before the split, so that later progress calls do not start another.
            tried = true;
            // Gives the split a source to read, so that a refusal is not for want of one. It is
            // removed afterwards, or the folder would differ at the end.
            TempFolderTest::Write(base, RandomBytes(1000, 3));
            RecordingFeedback split;
            try {
                splitRefused = !SplitFile(base, 1, split);
                // A refusal may be a false result or a thrown Failure; both count, and catching
                // the second keeps it from unwinding the join that is still running.
                splitMessage = split.Message();
            } catch (const Failure& failure) {
                splitRefused = true;
                splitMessage = failure.Message();
            }
            ::unlink(base.c_str());
        }
    } feedback;
    feedback.base = Base();
    Sink sink(true);
    EXPECT_TRUE(JoinToStream(MainFileName(Base()), sink.Fd(), feedback));
    EXPECT_TRUE(feedback.splitRefused) << feedback.splitMessage;
    EXPECT_TRUE(sink.Bytes() == m_bytes);
    EXPECT_EQ(testing::Snapshot(Folder()), set);
}

// The CLI ends quietly on a reader that went: it needs the write failure,
// naming no file, with its reason.
TEST_F(StreamJoinTest, AClosedPipeIsAWriteFailureOfTheOutput) {
    // By default SIGPIPE ends the process when a pipe without a reader is written to. Ignored, the
    // write fails with EPIPE instead, which the test needs to see; the old action is put back
    // after the loop.
    struct sigaction ignore = {}, old = {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &old), 0);
    for (const bool checksums : {false, true}) {
        SCOPED_TRACE(checksums ? "a list" : "no list");
        MakeSet(kSmallKB, checksums);
        int ends[2];
        ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        ::close(ends[0]);
        const File write(ends[1]);
        RecordingFeedback feedback;
        try {
            JoinToStream(MainFileName(Base()), write.Fd(), feedback);
            ADD_FAILURE() << "no failure";
        } catch (const EWriteError& failure) {
            // The output is a bare descriptor, so the failure carries an empty file name and the
            // system's reason.
            EXPECT_EQ(failure.File(), "");
            EXPECT_EQ(failure.Why(), Cause::System(EPIPE));
        }
    }
    ::sigaction(SIGPIPE, &old, nullptr);
}

} // namespace
} // namespace partwright
