#pragma once

#include <partwright/Feedback.h>

#include <cstdint>
#include <string>

namespace partwright {

// The texts that the operations show.
namespace texts {
inline constexpr const char* kDone = "Done!!";
inline constexpr const char* kComplete = "Complete!";
inline constexpr const char* kCantRead = "Can't read file specified.  Try again.";
inline constexpr const char* kCorrupted = "File is corrupted.";
inline constexpr const char* kCantRecreate = " Can't recreate file.  Please try again.";
// A split's own refusals, before it creates anything.
inline constexpr const char* kSizeTooSmall = "Segment size must be at least 1 KB.";
inline constexpr const char* kNameCannotBeJoined =
    "This file name can't be split: a name with a colon, a backslash or a line break in it, or "
    "with a blank at either end, can't be joined again.  Rename the file and try again.";
inline constexpr const char* kTooManySegments =
    "This file needs more than 2147483647 segments.  Choose a larger segment size.";
} // namespace texts

struct SplitOptions {
    // After the last segment, flush every segment, the main file and the
    // folder to the disk, once.
    bool durable = false;
};

// Cuts fileName (untrimmed, the base path of the set) into segments of
// segmentSize KB and writes the main file. True after "Done!!"; false after
// an Error box of its own; other failures are thrown (Failure).
bool SplitFile(const std::string& fileName, std::int32_t segmentSize, Feedback& feedback,
               const SplitOptions& options = {});

// A write beyond the file size limit (RLIMIT_FSIZE) must fail and be
// reported like a full disk, not end the process: a program that runs the
// operations calls this once, first. False with errno set on failure.
bool IgnoreFileSizeSignal();

// Recreates the file that the main file fileName names from its segments.
// True after "Complete!"; false after an Error box of its own; other
// failures are thrown (Failure).
bool JoinFile(const std::string& fileName, Feedback& feedback);

} // namespace partwright
