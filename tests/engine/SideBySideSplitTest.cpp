// A split that copies several segments at once must end as a split of one
// segment at a time would: the same ending and failure text, the same bar
// and byte counts, segments 1 to k-1 complete after a failure at segment k,
// no main file, and nothing new from segment k on. Each fault strikes the
// calls of one segment (known by its file's name or its offsets in the
// source), so that it hits the same segment however the work is spread, and
// it waits for later segments to begin, so that they are in flight or done
// when it strikes.
#include "Fixtures.h"

#include <partwright/Failure.h>
#include <partwright/MainFile.h>
#include <partwright/Operations.h>
#include <partwright/testing/Descriptor.h>
#include <partwright/testing/FileSizeLimit.h>
#include <partwright/testing/HeldLock.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace partwright {
namespace {

using namespace std::chrono_literals;
using testing::FaultInjection;
using testing::FileSizeLimit;
using testing::RecordingFeedback;
using testing::TempFolderTest;
using testing::TreeSnapshot;

// Segments larger than a first piece of 128 KiB, so that each is also
// copied by the kernel; the last one short.
constexpr std::int32_t kSegmentKB = 200;
constexpr std::int64_t kSegmentBytes = kSegmentKB * 1024;
constexpr std::size_t kSourceSize = 11 * kSegmentBytes + 1000;
constexpr std::int32_t kFaulty = 4;
constexpr unsigned kStreams = 4;

const sys::Calls& Real() {
    return sys::RealSystem();
}

// The injected calls are plain functions, so their state lives here.
std::atomic<unsigned> g_streams{1};
std::atomic<int> g_highestCreated{0};
std::atomic<bool> g_firstWriteDone{false};
int (*g_innerOpen)(int, const char*, int, mode_t) = nullptr;
ssize_t (*g_innerReadAt)(int, void*, std::size_t, off_t) = nullptr;
int (*g_innerClose)(int) = nullptr;
thread_local int t_interrupted = 0;
// The segment whose first piece this thread read last: the one whose new
// file it makes next.
thread_local int t_segment = 0;
// Which segment each new file, unnamed until it is whole, is made for.
std::mutex g_filesLock;
std::map<int, int> g_segmentFiles;

// The number of the segment file path names, or 0.
int SegmentNumber(const std::string& path) {
    static const std::regex segment(R"(.*\.([0-9]+)\.fss)");
    std::smatch match;
    return std::regex_match(path, match, segment) ? std::stoi(match[1]) : 0;
}

int SegmentOf(int fd) {
    const std::lock_guard guard(g_filesLock);
    const auto file = g_segmentFiles.find(fd);
    return file == g_segmentFiles.end() ? 0 : file->second;
}

bool IsFaulty(int fd) {
    return SegmentOf(fd) == kFaulty;
}

// Whether a read of the source at offset falls in the faulty segment.
bool InFaultySegment(off_t offset) {
    return offset >= (kFaulty - 1) * kSegmentBytes && offset < kFaulty * kSegmentBytes;
}

// With several streams, holds the fault back until two later segments have
// been created, so that they are in flight or finished when it strikes.
void LetLaterSegmentsBegin() {
    if (g_streams == 1)
        return;
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (g_highestCreated < kFaulty + 2 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(5ms);
}

bool MakesANewFile(int flags) {
    return (flags & O_TMPFILE) == O_TMPFILE || (flags & O_CREAT) != 0;
}

int CountingOpen(int folder, const char* path, int flags, mode_t mode) {
    const int number = t_segment;
    if (MakesANewFile(flags)) {
        int highest = g_highestCreated;
        while (number > highest && !g_highestCreated.compare_exchange_weak(highest, number)) {
        }
    }
    const int fd = g_innerOpen(folder, path, flags, mode);
    if (fd >= 0 && MakesANewFile(flags)) {
        const std::lock_guard guard(g_filesLock);
        g_segmentFiles[fd] = number;
    }
    return fd;
}

ssize_t NotingReadAt(int fd, void* buffer, std::size_t count, off_t offset) {
    if (offset % kSegmentBytes == 0)
        t_segment = static_cast<int>(offset / kSegmentBytes) + 1;
    return g_innerReadAt(fd, buffer, count, offset);
}

int ForgettingClose(int fd) {
    const int number = SegmentOf(fd);
    const int result = g_innerClose(fd);
    if (number != 0) {
        const std::lock_guard guard(g_filesLock);
        g_segmentFiles.erase(fd);
    }
    return result;
}

ssize_t Fail(int error) {
    LetLaterSegmentsBegin();
    errno = error;
    return -1;
}

// Every other call of each thread is interrupted.
bool Interrupted() {
    return (t_interrupted++ % 2) == 0 && (errno = EINTR, true);
}

// Held by "another process" for the one case that needs it.
std::optional<testing::HeldLock> g_held;

void SetImmutable(const std::string& path, bool immutable) {
    const testing::Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    int flags = 0;
    ASSERT_TRUE(file && ::ioctl(file.Get(), FS_IOC_GETFLAGS, &flags) == 0) << path;
    flags = immutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ASSERT_EQ(::ioctl(file.Get(), FS_IOC_SETFLAGS, &flags), 0) << path;
}

void MakeImmutable(const std::string& path) {
    SetImmutable(path, true);
}

struct Fault {
    const char* what;
    void (*inject)(sys::Calls&);
    int failing;         // the segment that fails, 0 for none
    const char* failure; // what is thrown, "" for none
    // What stands at the failing segment's name, laid over the earlier set.
    void (*atTheName)(const std::string& segment) = nullptr;
    // The count foretells it: refused before any segment.
    bool refusedFirst = false;
};

const Fault kFaults[] = {
    {"no fault", [](sys::Calls&) {}, 0, ""},
    {"a full disk at the first write of the segment",
     [](sys::Calls& c) {
         c.write = [](int fd, const void* buffer, std::size_t count) -> ssize_t {
             return IsFaulty(fd) ? Fail(ENOSPC) : Real().write(fd, buffer, count);
         };
     },
     kFaulty, "Stream write error"},
    {"a full disk partway through the segment's first piece, after a short write",
     [](sys::Calls& c) {
         c.write = [](int fd, const void* buffer, std::size_t count) -> ssize_t {
             if (!IsFaulty(fd))
                 return Real().write(fd, buffer, count);
             if (g_firstWriteDone.exchange(true))
                 return Fail(ENOSPC);
             return Real().write(fd, buffer, std::min<std::size_t>(count, 1000));
         };
     },
     kFaulty, "Stream write error"},
    {"a full disk in the kernel's copy and every write after the first piece",
     [](sys::Calls& c) {
         c.write = [](int fd, const void* buffer, std::size_t count) -> ssize_t {
             if (IsFaulty(fd) && g_firstWriteDone.exchange(true))
                 return Fail(ENOSPC);
             return Real().write(fd, buffer, count);
         };
         c.copyFileRange = [](int in, off_t* from, int out, std::size_t count) -> ssize_t {
             return IsFaulty(out) ? Fail(ENOSPC) : Real().copyFileRange(in, from, out, count);
         };
     },
     kFaulty, "Stream write error"},
    {"a read error in the source",
     [](sys::Calls& c) {
         c.readAt = [](int fd, void* buffer, std::size_t count, off_t offset) -> ssize_t {
             return InFaultySegment(offset) ? Fail(EIO) : Real().readAt(fd, buffer, count, offset);
         };
     },
     kFaulty, "Stream read error"},
    {"a read error in the kernel's copy from the source",
     [](sys::Calls& c) {
         c.copyFileRange = [](int in, off_t* from, int out, std::size_t count) -> ssize_t {
             return from != nullptr && InFaultySegment(*from)
                        ? Fail(EIO)
                        : Real().copyFileRange(in, from, out, count);
         };
         c.readAt = [](int fd, void* buffer, std::size_t count, off_t offset) -> ssize_t {
             return InFaultySegment(offset) && offset % kSegmentBytes != 0
                        ? Fail(EIO)
                        : Real().readAt(fd, buffer, count, offset);
         };
     },
     kFaulty, "Stream read error"},
    {"a segment that cannot be created",
     [](sys::Calls& c) {
         c.open = [](int folder, const char* path, int flags, mode_t mode) -> int {
             if (MakesANewFile(flags) && t_segment == kFaulty)
                 return static_cast<int>(Fail(EACCES));
             return Real().open(folder, path, flags, mode);
         };
     },
     kFaulty, "Cannot create file \"{segment}\". Permission denied"},
    {"a segment that cannot take its name",
     [](sys::Calls& c) {
         c.linkat = [](int from, const char* name, int to, const char* newName, int flags) -> int {
             if (SegmentNumber(newName) == kFaulty)
                 return static_cast<int>(Fail(EIO));
             return Real().linkat(from, name, to, newName, flags);
         };
     },
     kFaulty, "Cannot create file \"{segment}\". Input/output error"},
    {"a read-only file at the segment's name", [](sys::Calls&) {}, kFaulty,
     "Cannot create file \"{segment}\". Permission denied",
     [](const std::string& segment) { ASSERT_EQ(::chmod(segment.c_str(), 0444), 0); }},
    {"a file at the segment's name that another process holds", [](sys::Calls&) {}, kFaulty,
     "Cannot create file \"{segment}\". The file is in use by another process",
     [](const std::string& segment) { g_held.emplace(segment, LOCK_SH); }},
    {"an immutable file at the segment's name", [](sys::Calls&) {}, kFaulty,
     "Cannot create file \"{segment}\". Operation not permitted", MakeImmutable},
    {"a folder at the segment's name", [](sys::Calls&) {}, kFaulty,
     "Cannot create file \"{segment}\". Is a directory",
     [](const std::string& segment) {
         ASSERT_EQ(::unlink(segment.c_str()), 0);
         ASSERT_EQ(::mkdir(segment.c_str(), 0755), 0);
     },
     true},
    {"a segment whose making runs out of descriptors beside the others",
     [](sys::Calls& c) {
         c.open = [](int folder, const char* path, int flags, mode_t mode) -> int {
             // As if the other streams held them: a segment made alone has
             // the descriptors it needs.
             if (MakesANewFile(flags) && t_segment == kFaulty && g_streams > 1 &&
                 !g_firstWriteDone.exchange(true))
                 return static_cast<int>(Fail(EMFILE));
             return Real().open(folder, path, flags, mode);
         };
     },
     0, ""},
    {"a full disk beside the others, where alone the segment fits",
     [](sys::Calls& c) {
         c.write = [](int fd, const void* buffer, std::size_t count) -> ssize_t {
             if (IsFaulty(fd) && g_streams > 1 && !g_firstWriteDone.exchange(true))
                 return Fail(ENOSPC);
             return Real().write(fd, buffer, count);
         };
     },
     0, ""},
    {"a close that reports lost data",
     [](sys::Calls& c) {
         c.close = [](int fd) -> int {
             if (IsFaulty(fd)) {
                 Real().close(fd);
                 return static_cast<int>(Fail(EIO));
             }
             return Real().close(fd);
         };
     },
     kFaulty, "Stream write error"},
    {"short writes and copies",
     [](sys::Calls& c) {
         c.write = [](int fd, const void* buffer, std::size_t count) {
             return Real().write(fd, buffer, std::min<std::size_t>(count, 100));
         };
         c.copyFileRange = [](int in, off_t* from, int out, std::size_t count) {
             return Real().copyFileRange(in, from, out, std::min<std::size_t>(count, 1000));
         };
     },
     0, ""},
    {"interrupted calls",
     [](sys::Calls& c) {
         c.readAt = [](int fd, void* buffer, std::size_t count, off_t offset) -> ssize_t {
             return Interrupted() ? -1 : Real().readAt(fd, buffer, count, offset);
         };
         c.write = [](int fd, const void* buffer, std::size_t count) -> ssize_t {
             return Interrupted() ? -1 : Real().write(fd, buffer, count);
         };
         c.copyFileRange = [](int in, off_t* from, int out, std::size_t count) -> ssize_t {
             return Interrupted() ? -1 : Real().copyFileRange(in, from, out, count);
         };
         c.open = [](int folder, const char* path, int flags, mode_t mode) -> int {
             return Interrupted() ? -1 : Real().open(folder, path, flags, mode);
         };
     },
     0, ""},
};

struct Outcome {
    std::string ending; // "Done" or the failure's text
    std::string file;   // the file that a read or write failure names
    std::vector<int> positions;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> bytes;
    TreeSnapshot files;
};

class SideBySideSplitTest : public TempFolderTest {
protected:
    std::string Base() const { return Path("data"); }

    // A fresh source over an earlier set of twice as many segments, split
    // with the fault in place.
    Outcome Run(unsigned streams, const Fault& fault, std::int64_t fileSizeLimit = 0) {
        std::filesystem::remove_all(Folder());
        std::filesystem::create_directory(Folder());
        Write(Base(), Pattern(kSourceSize + 7)); // other bytes than the new set's
        RecordingFeedback earlier;
        EXPECT_TRUE(SplitFile(Base(), kSegmentKB / 2, earlier));
        Write(Base(), Pattern(kSourceSize));

        const std::string segment = SegmentFileName(Base(), fault.failing);
        if (fault.atTheName != nullptr)
            fault.atTheName(segment);

        g_streams = streams;
        g_highestCreated = 0;
        g_firstWriteDone = false;
        auto& calls = m_faults.Calls();
        calls = Real();
        fault.inject(calls);
        g_innerOpen = calls.open;
        calls.open = CountingOpen;
        g_innerReadAt = calls.readAt;
        calls.readAt = NotingReadAt;
        g_innerClose = calls.close;
        calls.close = ForgettingClose;

        Outcome outcome;
        RecordingFeedback feedback;
        try {
            std::optional<FileSizeLimit> limit;
            if (fileSizeLimit > 0)
                limit.emplace(fileSizeLimit);
            EXPECT_TRUE(SplitFile(Base(), kSegmentKB, feedback, SplitOptions{.streams = streams}));
            outcome.ending = "Done";
        } catch (const Failure& failure) {
            outcome.ending = failure.Message();
            outcome.file = failure.File();
        }
        calls = Real();
        g_segmentFiles.clear();
        g_held.reset();
        outcome.positions = feedback.positions;
        outcome.bytes = feedback.bytes;
        outcome.files = testing::Snapshot(Folder());
        if (fault.atTheName == MakeImmutable)
            SetImmutable(segment, false);
        return outcome;
    }

    // The side-by-side outcome is the one-at-a-time one, to the last file:
    // the earlier set's segments above the failed one stay as they were.
    void ExpectSameEnd(const Outcome& alone, const Outcome& sideBySide) {
        EXPECT_EQ(sideBySide.ending, alone.ending);
        EXPECT_EQ(sideBySide.file, alone.file);
        EXPECT_EQ(sideBySide.positions, alone.positions);
        EXPECT_EQ(sideBySide.bytes, alone.bytes);
        for (const auto& [name, bytes] : sideBySide.files) {
            const auto same = alone.files.find(name);
            EXPECT_TRUE(same != alone.files.end() && same->second == bytes)
                << name << " is left only side by side, or differs";
        }
        for (const auto& [name, bytes] : alone.files)
            EXPECT_TRUE(sideBySide.files.contains(name)) << name << " is missing side by side";
    }

    FaultInjection m_faults;
};

TEST_F(SideBySideSplitTest, EndsAsOneSegmentAtATimeWould) {
    const Outcome whole = Run(1, kFaults[0]);
    static const std::regex setFile(R"(data(\.fsm|\.[0-9]+\.fss)?)");
    for (const Fault& fault : kFaults) {
        SCOPED_TRACE(fault.what);
        // Only root may mark a file immutable.
        if (fault.atTheName == MakeImmutable && ::geteuid() != 0)
            continue;
        const Outcome alone = Run(1, fault);
        std::string failure = fault.failure;
        if (const auto at = failure.find("{segment}"); at != std::string::npos)
            failure.replace(at, 9, SegmentFileName(Base(), kFaulty));
        EXPECT_EQ(alone.ending, fault.failing == 0 ? "Done" : failure);
        if (fault.failing != 0 && alone.ending.starts_with("Stream")) {
            EXPECT_EQ(alone.file, alone.ending == "Stream read error"
                                      ? Base()
                                      : SegmentFileName(Base(), fault.failing));
        }
        // Only a refusal before any segment leaves the earlier main file.
        EXPECT_EQ(alone.files.contains("data.fsm"), fault.failing == 0 || fault.refusedFirst);
        for (const auto& [name, file] : alone.files)
            EXPECT_TRUE(std::regex_match(name, setFile)) << name << " is left behind";
        // The bar moves as in a whole split, up to the last segment made.
        if (!fault.refusedFirst) {
            const auto shown = fault.failing == 0 ? whole.positions.size()
                                                  : static_cast<std::size_t>(fault.failing);
            EXPECT_EQ(alone.positions,
                      std::vector<int>(whole.positions.begin(), whole.positions.begin() + shown));
        }
        const int firstOfTheEarlierSet = fault.refusedFirst ? 1 : fault.failing + 1;
        for (int k = 1; !fault.refusedFirst && k < (fault.failing == 0 ? 12 : fault.failing); ++k) {
            const std::string& file = alone.files.at(SegmentFileName("data", k));
            EXPECT_TRUE(file.ends_with(
                ":" + Pattern(kSourceSize).substr((k - 1) * kSegmentBytes, kSegmentBytes)))
                << "segment " << k << " does not hold its bytes";
        }
        // The earlier set's segments from the failed one on are as they were.
        const std::string earlier = Pattern(kSourceSize + 7);
        const std::size_t earlierBytes = kSegmentBytes / 2;
        for (int k = firstOfTheEarlierSet; fault.failing != 0 && k <= 23; ++k) {
            if (k == fault.failing) {
                // What stands there is the case's own, or the earlier set's
                // segment or nothing: never the failed one.
                const auto failed = alone.files.find(SegmentFileName("data", k));
                EXPECT_TRUE(
                    fault.atTheName != nullptr || failed == alone.files.end() ||
                    !failed->second.ends_with(
                        ":" + Pattern(kSourceSize).substr((k - 1) * kSegmentBytes, kSegmentBytes)))
                    << "the failed segment took its name";
                continue;
            }
            const std::string& file = alone.files.at(SegmentFileName("data", k));
            EXPECT_TRUE(file.ends_with(":" + earlier.substr((k - 1) * earlierBytes, earlierBytes)))
                << "segment " << k << " of the earlier set changed";
        }
        for (const unsigned streams : {2u, 8u}) {
            SCOPED_TRACE(std::to_string(streams) + " streams");
            ExpectSameEnd(alone, Run(streams, fault));
        }
    }
}

TEST_F(SideBySideSplitTest, AFileSizeLimitEndsItAtTheFirstSegment) {
    // Every full segment fails; the short last one alone would fit.
    const Fault none = kFaults[0];
    const Outcome alone = Run(1, none, 150 * 1024);
    EXPECT_EQ(alone.ending, "Stream write error");
    // The segment that failed never took its name: the earlier one keeps it.
    EXPECT_TRUE(alone.files.at("data.1.fss")
                    .ends_with(":" + Pattern(kSourceSize + 7).substr(0, kSegmentBytes / 2)));
    ExpectSameEnd(alone, Run(kStreams, none, 150 * 1024));
}

// A source that changes while segments are copied side by side: each segment
// holds what the source held at its place when it was read, so the set is
// the start of the source as it was at some moment, at least as long as the
// shorter of before and after, and never longer than the longer. A byte past
// the shorter one's end may also read as 0: cutting a file zeroes the cut
// part of a page cache folio before it lets it go, and a reader on another
// thread may copy it in between.
TEST_F(SideBySideSplitTest, ASourceThatChangesGivesAWholeSetOfWhatWasRead) {
    struct Case {
        const char* what;
        std::size_t truncateTo; // or kSourceSize
        std::size_t append;
    };
    const Case cases[] = {
        {"grows", kSourceSize, 5000},
        {"grows by segments", kSourceSize, 3 * kSegmentBytes},
        {"shrinks to three segments and a half", 3 * kSegmentBytes + kSegmentBytes / 2, 0},
        {"is emptied", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(Folder());
        std::filesystem::create_directory(Folder());
        const std::string before = Pattern(kSourceSize);
        const std::string after = before.substr(0, c.truncateTo) + std::string(c.append, 'x');
        Write(Base(), before);
        RecordingFeedback feedback;
        feedback.afterSegment = [&](int done) {
            if (done != 1)
                return;
            ASSERT_EQ(::truncate(Base().c_str(), static_cast<off_t>(c.truncateTo)), 0);
            testing::AppendBytes(Base(), std::string(c.append, 'x'));
        };
        ASSERT_TRUE(SplitFile(Base(), kSegmentKB, feedback, SplitOptions{.streams = kStreams}));
        const auto contents = ReadMainFile(MainFileName(Base()));
        ASSERT_TRUE(contents);
        std::string set;
        for (std::int32_t k = 1; k <= contents->segmentCount; ++k)
            set += Read(SegmentFileName(Base(), k));
        EXPECT_FALSE(testing::Exists(SegmentFileName(Base(), contents->segmentCount + 1)));
        const std::string& longer = before.size() >= after.size() ? before : after;
        EXPECT_GE(set.size(), std::min(before.size(), after.size()));
        const std::size_t shorter = std::min(before.size(), after.size());
        std::size_t wrong = 0;
        while (wrong < set.size() &&
               (set[wrong] == longer[wrong] || (wrong >= shorter && set[wrong] == '\0')))
            ++wrong;
        EXPECT_EQ(wrong, set.size())
            << "byte " << wrong << " of the set's " << set.size() << " is not the source's";
        EXPECT_TRUE(std::is_sorted(feedback.positions.begin(), feedback.positions.end()));
        // A set that a split wrote: its segments' sizes are ones the join takes.
        RecordingFeedback joining;
        EXPECT_TRUE(JoinFile(MainFileName(Base()), joining)) << joining.Message();
    }
}

} // namespace
} // namespace partwright
