#pragma once

#include <cstdint>
#include <string>

#include <partwright/Feedback.h>

namespace partwright {

// The texts that the operations show.
namespace texts {
inline constexpr const char* kDone = "Done!!";
inline constexpr const char* kComplete = "Complete!";
inline constexpr const char* kCantRead = "Can't read file specified.  Try again.";
inline constexpr const char* kCorrupted = "File is corrupted.";
inline constexpr const char* kCantRecreate = " Can't recreate file.  Please try again.";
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

// Recreates the file that the main file fileName names from its segments.
// True after "Complete!"; false after an Error box of its own; other
// failures are thrown (Failure).
bool JoinFile(const std::string& fileName, Feedback& feedback);

} // namespace partwright
