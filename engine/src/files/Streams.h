#pragma once

#include <cstdint>

namespace partwright {

// What decides how many segments a split copies at once.
struct StreamFacts {
    unsigned processors = 1; // that this process may run on
    std::int64_t segmentBytes = 0;
    std::int64_t sourceBytes = 0;
    // The source lies on a spinning disk, where streams side by side would
    // make its head jump between them.
    bool sourceRotates = false;
    // The segments' file system copies by sharing the source's blocks, so
    // that a copy is near-instant and only the files' making costs.
    bool sharesBlocks = false;
};

// How many segments a split with these facts copies at once: at least 1, at
// most facts.processors, and never more than pays (docs/benchmarks.md has
// what was measured).
unsigned SplitStreams(const StreamFacts& facts);

// Whether the file open as fd lies on a spinning disk, as the block device
// under it says (a partition asks its disk, a loop device the disk of its
// backing file). False where that is not known: a file system of several
// devices or on the network, or a virtual machine's disk, whose flag says
// nothing (its host never clears it).
bool OnRotatingDisk(int fd);

// Whether fd's file system shares blocks when it copies (XFS, Btrfs).
bool SharesBlocks(int fd);

// Whether the file open as fd must come from the disk: its first byte is
// not in the page cache. False where that cannot be told.
bool ComesFromTheDisk(int fd);

} // namespace partwright
