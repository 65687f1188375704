#include "CommandLine.h"

#include "ShownNames.h"
#include "SizeSyntax.h"

#include <getopt.h>

#include <string>
#include <string_view>
#include <vector>

namespace partwright::cli {

const char* const kUsageLine =
    "Usage: partwright-cli split [--size SIZE | --parts N] [--output-dir DIR]\n"
    "                            [--checksums] [--force] [--sync] [--quiet] FILE\n"
    "       partwright-cli join [--output-dir DIR | --stdout] [--force] [--quiet]\n"
    "                           MAINFILE\n"
    "       partwright-cli check [--quiet] MAINFILE\n"
    "       partwright-cli --help | --version\n";

const char* const kHelpText =
    "Cuts a file into numbered segment files and a main file that describes them,\n"
    "and joins such a set back into the file it came from.\n"
    "\n"
    "  split FILE      writes FILE.1.fss, FILE.2.fss, ... and FILE.fsm beside FILE\n"
    "  join MAINFILE   recreates the file that MAINFILE names, in MAINFILE's folder\n"
    "  check MAINFILE  lists the segments MAINFILE needs and says which are missing\n"
    "  (join and check also take a segment, x.3.fss, and use the main file x.fsm)\n"
    "  Where a set has its checksum list FILE.sha256sums, join and check read\n"
    "  every segment and compare it with the list: a damaged segment is named,\n"
    "  and never joined.\n"
    "\n"
    "  -s, --size SIZE  segment size: digits and an optional unit, K, KB or KiB\n"
    "                   (1024 bytes, the default), M, MB or MiB, G, GB or GiB,\n"
    "                   each a power of 1024; a whole number of KB from 1 to\n"
    "                   1000000000 (default 1400)\n"
    "  -p, --parts N    at most N segments, of the smallest whole number of KB\n"
    "                   that gives no more (a file smaller than N KB gives fewer)\n"
    "  -C, --output-dir DIR\n"
    "                   split: write the set into the folder DIR; join: recreate\n"
    "                   the file in DIR (the segments stay where they are); DIR\n"
    "                   must exist\n"
    "      --checksums  write FILE.sha256sums after the set: each segment's SHA-256,\n"
    "                   in the form that sha256sum -c reads\n"
    "      --force      split or join without first comparing the free space (bytes\n"
    "                   and inodes) with what it writes\n"
    "      --stdout     join: write the file to standard output, never a terminal,\n"
    "                   and create nothing; with a checksum list each segment is\n"
    "                   checked before it is written, and a damaged one ends the\n"
    "                   join after the segments before it were written\n"
    "      --sync       flush the segments, the main file and the folder to disk\n"
    "  -q, --quiet      print errors only (check: only the segments not fine)\n"
    "  -h, --help       print this help\n"
    "  -V, --version    print the version\n"
    "  --               end of the options (for a name that begins with a dash)\n"
    "\n"
    "Exit status:\n"
    "  0   done, or (check) every segment present\n"
    "  1   the operation refused before it changed anything: the file cannot\n"
    "      be read (split), the main file is corrupted, the file cannot be\n"
    "      recreated (join), too little free space or too few free inodes\n"
    "      (split, join), an output folder that does not exist, a segment or\n"
    "      the checksum list is damaged;\n"
    "      check: also a segment missing, unreadable, in use or damaged\n"
    "  2   a failure: a file that cannot be opened or written, among them a\n"
    "      main file that is missing and a segment that a join finds missing\n"
    "      (nothing is changed then); a segment named whose main file is\n"
    "      missing; standard output that cannot be written\n"
    "  64  a usage error\n"
    "  Ctrl-C, SIGTERM or SIGHUP end a split or join by that signal, after it\n"
    "  has removed what it was writing (the shell shows 130 for Ctrl-C).\n"
    "\n"
    "Examples:\n"
    "  partwright-cli split --size 10M backup.tar\n"
    "  partwright-cli split --parts 4 backup.tar\n"
    "  partwright-cli split -C /media/usb --size 100M backup.tar\n"
    "  partwright-cli check backup.tar.3.fss\n"
    "  partwright-cli join backup.tar.fsm\n";

namespace {

enum OptionCode : int { kSync = 256, kForce, kChecksums, kStdout };

// Which commands take an option.
enum Commands : unsigned { kSplit = 1, kJoin = 2, kCheck = 4 };

struct OptionDefinition {
    const char* name;
    int code;             // the short option's letter, or a code of ours above 255
    const char* argument; // what its value is, in words; null when it takes none
    unsigned commands;
};

const OptionDefinition kOptions[] = {
    {"size", 's', "a size", kSplit},
    {"parts", 'p', "a number of segments", kSplit},
    {"output-dir", 'C', "a folder", kSplit | kJoin},
    {"force", kForce, nullptr, kSplit | kJoin},
    {"sync", kSync, nullptr, kSplit},
    {"stdout", kStdout, nullptr, kJoin},
    {"checksums", kChecksums, nullptr, kSplit},
    {"quiet", 'q', nullptr, kSplit | kJoin | kCheck},
    {"help", 'h', nullptr, kSplit | kJoin | kCheck},
};

struct CommandWord {
    std::string_view name;
    Action action;
    unsigned bit;
};

const CommandWord kCommands[] = {{"split", Action::Split, kSplit},
                                 {"join", Action::Join, kJoin},
                                 {"check", Action::Check, kCheck}};

// getopt's tables for one command.
struct GetoptTables {
    std::string shortOptions = ":"; // the leading ':' reports a missing value apart
    std::vector<option> longOptions;
};

GetoptTables TablesFor(unsigned command) {
    GetoptTables tables;
    for (const OptionDefinition& definition : kOptions) {
        if ((definition.commands & command) == 0)
            continue;
        const int hasArgument = definition.argument ? required_argument : no_argument;
        tables.longOptions.push_back({definition.name, hasArgument, nullptr, definition.code});
        if (definition.code < 256) {
            tables.shortOptions += static_cast<char>(definition.code);
            if (definition.argument)
                tables.shortOptions += ':';
        }
    }
    tables.longOptions.push_back({nullptr, 0, nullptr, 0});
    return tables;
}

const OptionDefinition* DefinitionOf(int code, unsigned command) {
    for (const OptionDefinition& definition : kOptions) {
        if (definition.code == code && (definition.commands & command) != 0)
            return &definition;
    }
    return nullptr;
}

Command CommandFor(Action action) {
    Command command;
    command.action = action;
    return command;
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

    const CommandWord* chosen = nullptr;
    for (const auto& candidate : kCommands) {
        if (candidate.name == first)
            chosen = &candidate;
    }
    if (!chosen)
        return UsageError{"unknown command " + QuotedName(first)};

    Command command = CommandFor(chosen->action);
    bool sizeGiven = false;
    const GetoptTables tables = TablesFor(chosen->bit);
    // getopt sees the command word as its program name; options may stand
    // before or after the file name, and "--" ends them.
    const int subArgc = argc - 1;
    char** subArgv = argv + 1;
    opterr = 0;
    optind = 0;
    for (;;) {
        const int code = getopt_long(subArgc, subArgv, tables.shortOptions.c_str(),
                                     tables.longOptions.data(), nullptr);
        if (code == -1)
            break;
        switch (code) {
        case 's': {
            const auto size = ParseSegmentSize(optarg);
            if (!size)
                return UsageError{std::string("the size must be ") + kSizeSyntax + ", not " +
                                  QuotedName(optarg)};
            command.segmentSize = *size;
            sizeGiven = true;
            break;
        }
        case 'p': {
            const auto parts = ParsePartCount(optarg);
            if (!parts)
                return UsageError{"the number of parts must be a whole number from 1 to "
                                  "2147483647, not " +
                                  QuotedName(optarg)};
            command.parts = *parts;
            break;
        }
        case kForce:
            command.force = true;
            break;
        case kSync:
            command.sync = true;
            break;
        case kChecksums:
            command.checksums = true;
            break;
        case kStdout:
            command.toStandardOutput = true;
            break;
        case 'C':
            command.outputFolder = optarg;
            break;
        case 'q':
            command.quiet = true;
            break;
        case 'h':
            return CommandFor(Action::Help);
        case ':': {
            const OptionDefinition* definition = DefinitionOf(optopt, chosen->bit);
            return UsageError{"the option '--" + std::string(definition ? definition->name : "?") +
                              "' needs " + (definition ? definition->argument : "a value")};
        }
        default: {
            // A long option has moved optind past its word; a short option
            // inside a cluster leaves optind where it was.
            const std::string_view word = subArgv[optind - 1];
            if (optopt == 0)
                return UsageError{"unknown option " + QuotedName(word)};
            // Only a long option of ours given a value comes here with its
            // own code: an unknown short option has no code of ours.
            if (DefinitionOf(optopt, chosen->bit) != nullptr && word.starts_with("--"))
                return UsageError{"the option " + QuotedName(word.substr(0, word.find('='))) +
                                  " takes no value"};
            return UsageError{"unknown option " +
                              QuotedName("-" + std::string(1, static_cast<char>(optopt)))};
        }
        }
    }
    if (sizeGiven && command.parts)
        return UsageError{"--size and --parts exclude each other"};
    if (command.toStandardOutput && !command.outputFolder.empty())
        return UsageError{"--output-dir and --stdout exclude each other"};

    const int operands = subArgc - optind;
    if (operands == 0)
        return UsageError{"no file name given"};
    if (operands > 1)
        return UsageError{"one file name only, not " + std::to_string(operands)};
    command.fileName = subArgv[optind];
    return command;
}

} // namespace partwright::cli
