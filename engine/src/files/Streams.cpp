#include "files/Streams.h"

#include "files/File.h"
#include "files/ReadSome.h"
#include "files/System.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cerrno>
#include <string>

namespace partwright {

namespace {

// Each limit is where more streams stopped paying when it was measured
// (docs/benchmarks.md, "The figures behind the engine's constants"):
// - about eight, where the memory's bandwidth is nearly used up; a machine
//   shared with other work loses more than the last few gain.
constexpr unsigned kMostStreams = 8;
// - Making files in one folder does not scale, as the folder is locked for
//   each: small segments get fewer streams, until the copy outweighs the
//   making.
constexpr std::int64_t kSmallSegment = 64 * 1024;
constexpr unsigned kSmallSegmentStreams = 2;
constexpr std::int64_t kMiddleSegment = 256 * 1024;
constexpr unsigned kMiddleSegmentStreams = 4;
// - A thread costs more than it saves on a small file: each stream takes at
//   least this much of the source.
constexpr std::int64_t kLeastBytesPerStream = 8 * 1024 * 1024;
// - Where the file system shares blocks (XFS with reflink, Btrfs), the
//   making of the files is all the work, and it stops paying sooner.
constexpr unsigned kSharedBlockStreams = 4;

constexpr long kXfs = 0x58465342;
constexpr long kBtrfs = 0x9123683E;
// How deep loop devices may nest before we stop following them.
constexpr int kMostLoops = 4;

// A small text file of the kernel's, such as "1\n"; empty where it cannot
// be read.
std::string ReadSmallFile(const std::string& path) {
    const File file(sys::Open(AT_FDCWD, path.c_str(), O_RDONLY | O_CLOEXEC, 0));
    if (!file.IsOpen())
        return {};
    char text[4096];
    const ssize_t got = ReadSome(file.Fd(), text, sizeof text);
    if (got <= 0)
        return {};
    std::string result(text, static_cast<std::size_t>(got));
    while (!result.empty() && (result.back() == '\n' || result.back() == ' '))
        result.pop_back();
    return result;
}

bool DeviceRotates(dev_t device, int loops) {
    const std::string block =
        "/sys/dev/block/" + std::to_string(major(device)) + ":" + std::to_string(minor(device));
    const std::string backing = ReadSmallFile(block + "/loop/backing_file");
    if (!backing.empty()) {
        struct stat status;
        return loops < kMostLoops && sys::StatAt(AT_FDCWD, backing.c_str(), &status, 0) == 0 &&
               DeviceRotates(status.st_dev, loops + 1);
    }
    // A partition has no queue of its own: its disk's is one folder up.
    for (const char* disk : {"", "/.."}) {
        const std::string rotational = ReadSmallFile(block + disk + "/queue/rotational");
        if (rotational.empty())
            continue;
        // A virtual machine's disk says it rotates unless its host says
        // otherwise, which the host has no way to.
        if (ReadSmallFile(block + disk + "/device/modalias").starts_with("virtio:"))
            return false;
        return rotational == "1";
    }
    return false;
}

} // namespace

unsigned SplitStreams(const StreamFacts& facts) {
    if (facts.sourceRotates)
        return 1;
    unsigned most = kMostStreams;
    if (facts.sharesBlocks)
        most = kSharedBlockStreams;
    else if (facts.segmentBytes < kSmallSegment)
        most = kSmallSegmentStreams;
    else if (facts.segmentBytes < kMiddleSegment)
        most = kMiddleSegmentStreams;
    const std::int64_t bySize = facts.sourceBytes / kLeastBytesPerStream;
    most = static_cast<unsigned>(std::min<std::int64_t>(most, bySize));
    return std::clamp(most, 1u, std::max(facts.processors, 1u));
}

bool OnRotatingDisk(int fd) {
    struct stat status;
    if (sys::Fstat(fd, &status) != 0)
        return false;
    return DeviceRotates(status.st_dev, 0);
}

bool ComesFromTheDisk(int fd) {
    char byte;
    return sys::ReadCachedAt(fd, &byte, 1, 0) < 0 && errno == EAGAIN;
}

bool SharesBlocks(int fd) {
    long type = 0;
    return sys::FileSystemType(fd, &type) == 0 && (type == kXfs || type == kBtrfs);
}

} // namespace partwright
