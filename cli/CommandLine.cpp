#include "CommandLine.h"

#include <partwright/Text.h>

#include <getopt.h>

#include <optional>
#include <string>
#include <string_view>

namespace partwright::cli {

const char* const kUsageLine = "Usage: partwright-cli split [--size KB] [--sync] [--quiet] FILE\n"
                               "       partwright-cli join [--quiet] MAINFILE\n"
                               "       partwright-cli check MAINFILE\n"
                               "       partwright-cli --help | --version\n";

const char* const kHelpText =
    "Cuts a file into numbered segment files and a main file that describes them,\n"
    "and joins such a set back into the file it came from.\n"
    "\n"
    "  split FILE      writes FILE.1.fss, FILE.2.fss, ... and FILE.fsm beside FILE\n"
    "  join MAINFILE   recreates the file that MAINFILE names, in MAINFILE's folder\n"
    "  check MAINFILE  lists the segments MAINFILE needs and says which are missing\n"
    "\n"
    "  -s, --size KB   segment size in KB of 1024 bytes, 1 to 1000000000 (default 1400)\n"
    "      --sync      flush the segments, the main file and the folder to the disk\n"
    "  -q, --quiet     print errors only\n"
    "  -h, --help      print this help\n"
    "  -V, --version   print the version\n"
    "  --              end of the options (for a file name that begins with a dash)\n"
    "\n"
    "Exit status: 0 done, 1 the operation refused or a segment is missing,\n"
    "2 a failure (a file that cannot be opened or written), 64 a usage error.\n";

namespace {

enum OptionCode : int { kSync = 256 };

struct CommandOptions {
    std::string_view name;
    Action action;
    const char* shortOptions; // the leading ':' reports a missing argument apart
    const option* longOptions;
};

const option kSplitOptions[] = {{"size", required_argument, nullptr, 's'},
                                {"sync", no_argument, nullptr, kSync},
                                {"quiet", no_argument, nullptr, 'q'},
                                {"help", no_argument, nullptr, 'h'},
                                {nullptr, 0, nullptr, 0}};
const option kJoinOptions[] = {{"quiet", no_argument, nullptr, 'q'},
                               {"help", no_argument, nullptr, 'h'},
                               {nullptr, 0, nullptr, 0}};
const option kCheckOptions[] = {{"help", no_argument, nullptr, 'h'}, {nullptr, 0, nullptr, 0}};

const CommandOptions kCommands[] = {{"split", Action::Split, ":s:qh", kSplitOptions},
                                    {"join", Action::Join, ":qh", kJoinOptions},
                                    {"check", Action::Check, ":h", kCheckOptions}};

bool IsOptionOf(const CommandOptions& command, int code) {
    for (const option* each = command.longOptions; each->name != nullptr; ++each) {
        if (each->val == code)
            return true;
    }
    return false;
}

Command CommandFor(Action action) {
    Command command;
    command.action = action;
    return command;
}

std::optional<std::int32_t> ParseSegmentSize(std::string_view text) {
    const auto value = ParseInteger(text);
    if (!value || *value < kSmallestSegmentSize || *value > kLargestSegmentSize)
        return std::nullopt;
    return value;
}

} // namespace

std::variant<Command, UsageError> ParseCommandLine(int argc, char* argv[]) {
    if (argc < 2)
        return UsageError{"no command given"};
    const std::string_view first = argv[1];
    if (first == "--help" || first == "-h")
        return CommandFor(Action::Help);
    if (first == "--version" || first == "-V")
        return CommandFor(Action::Version);

    const CommandOptions* chosen = nullptr;
    for (const auto& candidate : kCommands) {
        if (candidate.name == first)
            chosen = &candidate;
    }
    if (!chosen)
        return UsageError{"unknown command '" + std::string(first) + "'"};

    Command command = CommandFor(chosen->action);
    // getopt sees the command word as its program name; options may stand
    // before or after the file name, and "--" ends them.
    const int subArgc = argc - 1;
    char** subArgv = argv + 1;
    opterr = 0;
    optind = 0;
    for (;;) {
        const int code =
            getopt_long(subArgc, subArgv, chosen->shortOptions, chosen->longOptions, nullptr);
        if (code == -1)
            break;
        switch (code) {
        case 's': {
            const auto size = ParseSegmentSize(optarg);
            if (!size)
                return UsageError{"the size must be a whole number of KB from 1 to " +
                                  std::to_string(kLargestSegmentSize) + ", not '" +
                                  std::string(optarg) + "'"};
            command.segmentSize = *size;
            break;
        }
        case kSync:
            command.sync = true;
            break;
        case 'q':
            command.quiet = true;
            break;
        case 'h':
            return CommandFor(Action::Help);
        case ':':
            return UsageError{"the size option needs a number of KB"};
        default: {
            // A long option has moved optind past its word; a short option
            // inside a cluster leaves optind where it was.
            const std::string_view word = subArgv[optind - 1];
            if (optopt == 0)
                return UsageError{"unknown option '" + std::string(word) + "'"};
            // Only a long option of ours given a value comes here with its
            // own code: an unknown short option has no code of ours.
            if (IsOptionOf(*chosen, optopt))
                return UsageError{"the option '" + std::string(word.substr(0, word.find('='))) +
                                  "' takes no value"};
            return UsageError{"unknown option '-" + std::string(1, static_cast<char>(optopt)) +
                              "'"};
        }
        }
    }

    const int operands = subArgc - optind;
    if (operands == 0)
        return UsageError{"no file name given"};
    if (operands > 1)
        return UsageError{"one file name only, not " + std::to_string(operands)};
    command.fileName = subArgv[optind];
    return command;
}

} // namespace partwright::cli
