#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace partwright {

// The names of a set's files, all made from the set's base path (or, for a
// name in the set's folder, from the base path's file-name part) and read
// back here alone, so that what a reader takes for a file of the set is
// exactly what a split names.

// base path + "." + number + ".fss"
std::string SegmentFileName(const std::string& basePath, std::int32_t number);

// base path + ".fsm"
std::string MainFileName(const std::string& basePath);

// base path + ".sha256sums": the set's checksum list, in the form that
// sha256sum -c reads, one line per segment in order and one for the main file.
std::string ChecksumListName(const std::string& basePath);

// base path + "." + number + ".fsr": recovery file number (from 1) of a set.
std::string RecoveryFileName(const std::string& basePath, std::int32_t number);

// A segment's or a recovery file's name read back into the base path and the
// number that make it.
struct NumberedName {
    std::string basePath;
    std::int32_t number;
};

// Only a name that SegmentFileName gives for some number from 1 up counts:
// "x.03.fss", "x.+3.fss", "x.$3.fss" and "x.0.fss" are no segment's.
std::optional<NumberedName> ReadSegmentFileName(std::string_view name);
// The same for RecoveryFileName.
std::optional<NumberedName> ReadRecoveryFileName(std::string_view name);

// The number of the segment of the set named setName (a base path, or its
// file-name part for a name in the set's folder) that name is; nullopt where
// it is none of them.
std::optional<std::int32_t> SegmentNumberIn(std::string_view name, std::string_view setName);
// The same for the set's recovery files.
std::optional<std::int32_t> RecoveryNumberIn(std::string_view name, std::string_view setName);

// The base path that a main file's name gives, without its ".fsm"; nullopt
// where it has no such ending, or nothing before it.
std::optional<std::string_view> BasePathOfMainFile(std::string_view mainFileName);

} // namespace partwright
