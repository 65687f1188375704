#pragma once

#include <partwright/SegmentSizes.h>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace partwright::cli {

enum class Action { Split, Join, Check, Repair, Help, Version };

struct Command {
    Action action = Action::Help;
    std::string fileName; // exactly as the shell passed it
    // split -: the set's name, for what standard input gives (fileName "-").
    std::string setName;
    std::int64_t segmentBytes = std::int64_t{kDefaultSegmentSize} * 1024;
    std::optional<std::int32_t> parts; // --parts: the size follows from the file's
    bool force = false;                // split or join without comparing the free space
    std::string outputFolder;          // split, join: where the set or the file goes; empty: beside
    bool sync = false;
    bool checksums = false;         // split: write the set's checksum list
    std::int32_t recoveryFiles = 0; // split --recovery: how many; implies checksums
    bool quiet = false;
    bool verbose = false;          // split, join, repair: name each file as it is made
    bool toStandardOutput = false; // join --stdout: the file to standard output, nothing made
};

// The file name that stands for standard input, as in split - NAME.
inline constexpr const char* kStandardInput = "-";

// Why the arguments make no command, in words for the user.
struct UsageError {
    std::string reason;
};

// argv as main receives it.
std::variant<Command, UsageError> ParseCommandLine(int argc, char* argv[]);

} // namespace partwright::cli
