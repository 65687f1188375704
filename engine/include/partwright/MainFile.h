#pragma once

#include <partwright/CodePages.h>
#include <partwright/SetNames.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace partwright {

// The five lines of a main file, each followed by CR LF, the name line in
// codePage where the name fits it.
std::string MainFileText(const std::string& basePath, std::int32_t segmentCount,
                         const std::string& codePage = kDefaultCodePage);

// Writes MainFileName(basePath) under a temporary name in the same folder and
// renames it into place. Throws EFCreateError or EWriteError.
// With durable, the file and its folder are flushed to the disk.
void WriteMainFile(const std::string& basePath, std::int32_t segmentCount, bool durable = false,
                   const std::string& codePage = kDefaultCodePage);

struct MainFileContents {
    std::string recreatedPath; // the main file's folder + the name line's name
    std::int32_t segmentCount; // may be zero or negative
};

// Reads and checks a main file, its name line taken as a join takes it: as
// it stands or read in codePage; nullopt when it is corrupted. A main file
// that cannot be opened throws EFOpenError. Reads at most the first five
// lines.
std::optional<MainFileContents> ReadMainFile(const std::string& mainFilePath,
                                             const std::string& codePage = kDefaultCodePage);

// The first line of every main file, in any case of the letters.
inline constexpr const char* kMainFileSignature = "File Splitter";

// The most segments a set can have: the main file's count is a signed 32-bit
// number.
inline constexpr std::int32_t kMostSegments = std::numeric_limits<std::int32_t>::max();

// Whether the file begins with the signature line: a main file, though
// perhaps a damaged one, where else some other file was taken for one.
// Throws as ReadMainFile does.
bool BeginsWithSignature(const std::string& mainFilePath);

} // namespace partwright
