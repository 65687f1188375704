#pragma once

#include <partwright/CodePages.h>
#include <partwright/Feedback.h>

#include <atomic>
#include <cstdint>
#include <string>

namespace partwright {

struct SplitOptions {
    // After the last segment, flush every segment, the main file and the
    // folder to the disk, once.
    bool durable = false;
    // After the main file, write the set's checksum list (ChecksumListName),
    // each segment hashed as soon as it is written.
    bool checksums = false;
    // After the segments, write this many recovery files (RecoveryFileName),
    // from which any that many lost files of the set can be rebuilt; implies
    // checksums. 0: none.
    std::int32_t recoveryFiles = 0;
    // When not null, looked at between pieces of the copy: once it is set,
    // the split removes the segment it was writing and throws Stopped,
    // writing no main file. A signal handler may set it.
    const std::atomic<bool>* stop = nullptr;
    // Where the set goes: an existing folder; empty, beside the file. The
    // set's base path is then this folder and the file's name.
    std::string outputFolder{};
    // How many segments are copied at once, on as many threads: 0 leaves it
    // to the split (as many as pay for this file, its disk and this
    // machine). For tests and benchmarks.
    unsigned streams = 0;
    // The code page of the main file's name line, where the name fits it.
    std::string codePage = kDefaultCodePage;
};

// The base path of the set that a split of fileName writes.
std::string SplitBasePath(const std::string& fileName, const SplitOptions& options);

// Cuts fileName (untrimmed; with no output folder, the base path of the set)
// into segments of segmentSize KB and writes the main file. True after "Done!!"; false after
// an Error box of its own; other failures are thrown (Failure).
bool SplitFile(const std::string& fileName, std::int32_t segmentSize, Feedback& feedback,
               const SplitOptions& options = {});

// SplitFile with the segment size in bytes, which need not be whole KB:
// every segment but the last holds segmentBytes.
bool SplitFileBytes(const std::string& fileName, std::int64_t segmentBytes, Feedback& feedback,
                    const SplitOptions& options = {});

// Cuts what fd gives, read in order to its end (a pipe; standard input),
// into segments of segmentBytes bytes with name (untrimmed; with no output
// folder, the base path of the set) as a file's name, and writes the main
// file. A stream's size is not known until it ends: its segments are made
// one at a time. Returns as SplitFile does; fd stays open.
bool SplitStream(int fd, const std::string& name, std::int64_t segmentBytes, Feedback& feedback,
                 const SplitOptions& options = {});

} // namespace partwright
