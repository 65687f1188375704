#pragma once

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

} // namespace partwright
