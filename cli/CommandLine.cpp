#include "CommandLine.h"

#include "ShownNames.h"
#include "SizeSyntax.h"

#include <getopt.h>

#include <string>
#include <string_view>
#include <vector>

namespace partwright::cli {

namespace {

enum OptionCode : int { kSync = 256, kForce, kChecksums, kStdout, kRecovery };

// Which commands take an option; kTop: before the command word.
enum Commands : unsigned { kSplit = 1, kJoin = 2, kCheck = 4, kRepair = 16, kTop = 8 };
constexpr unsigned kEvery = kSplit | kJoin | kCheck | kRepair | kTop;

struct OptionDefinition {
    const char* name;
    int code;             // the short option's letter, or a code of ours above 255
    const char* argument; // what its value is, in words; null when it takes none
    unsigned commands;
};

// In the order that an ambiguous prefix lists them.
const OptionDefinition kOptions[] = {
    {"size", 's', "a size", kSplit},
    {"parts", 'p', "a number of segments", kSplit},
    {"output-dir", 'C', "a folder", kSplit | kJoin},
    {"force", kForce, nullptr, kSplit | kJoin},
    {"sync", kSync, nullptr, kSplit},
    {"stdout", kStdout, nullptr, kJoin},
    {"checksums", kChecksums, nullptr, kSplit},
    {"recovery", kRecovery, "a number of recovery files", kSplit},
    {"quiet", 'q', nullptr, kSplit | kJoin | kCheck | kRepair},
    {"verbose", 'v', nullptr, kSplit | kJoin | kRepair},
    {"help", 'h', nullptr, kEvery},
    {"version", 'V', nullptr, kEvery},
};

struct CommandWord {
    std::string_view name;
    Action action;
    unsigned bit;
};

const CommandWord kCommands[] = {{"split", Action::Split, kSplit},
                                 {"join", Action::Join, kJoin},
                                 {"check", Action::Check, kCheck},
                                 {"repair", Action::Repair, kRepair}};

// getopt's tables for one command.
struct GetoptTables {
    std::string shortOptions;
    std::vector<option> longOptions;
};

// first: what the short options begin with ("+" stops at the first word
// that is no option); the ':' after it reports a missing value apart.
GetoptTables TablesFor(unsigned command, const char* first) {
    GetoptTables tables;
    tables.shortOptions = std::string(first) + ":";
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

// What getopt_long refused: word is the argument it was reading, code and
// optopt what it gave back. getopt tells an ambiguous prefix from an unknown
// name only in the message that we silence, so the candidates are sought
// here, as getopt seeks them: the options of the command that the name
// before any '=' begins.
UsageError Refused(std::string_view word, int code, unsigned command) {
    if (code == ':') {
        const OptionDefinition* definition = DefinitionOf(optopt, command);
        return UsageError{"the option '--" + std::string(definition ? definition->name : "?") +
                          "' needs " + (definition ? definition->argument : "a value")};
    }
    if (optopt == 0 && word.starts_with("--")) {
        const std::string_view name = word.substr(2, word.find('=') - 2);
        std::string candidates;
        int found = 0;
        for (const OptionDefinition& definition : kOptions) {
            if ((definition.commands & command) != 0 &&
                std::string_view(definition.name).starts_with(name)) {
                candidates.append(" '--").append(definition.name).append("'");
                ++found;
            }
        }
        if (found > 1)
            return UsageError{"option " + QuotedName(word) +
                              " is ambiguous; possibilities:" + candidates};
    }
    if (optopt == 0)
        return UsageError{"unknown option " + QuotedName(word)};
    // Only a long option of ours given a value comes here with its own
    // code: an unknown short option has no code of ours.
    if (DefinitionOf(optopt, command) != nullptr && word.starts_with("--"))
        return UsageError{"the option " + QuotedName(word.substr(0, word.find('='))) +
                          " takes no value"};
    return UsageError{"unknown option " +
                      QuotedName("-" + std::string(1, static_cast<char>(optopt)))};
}

// The next option getopt_long finds in argv, 0 at the end of the options;
// word: the argument it was read from, for a refusal.
int NextOption(int argc, char* argv[], const GetoptTables& tables, std::string_view& word) {
    const int code =
        getopt_long(argc, argv, tables.shortOptions.c_str(), tables.longOptions.data(), nullptr);
    if (code == -1)
        return 0;
    // A long option has moved optind past its word; a short option inside
    // a cluster leaves optind where it was.
    word = argv[optind - 1];
    return code;
}

// The options before the command word: --help and --version alone.
// Nullopt when a command word follows them, optind then at it.
std::optional<std::variant<Command, UsageError>> ReadLeadingOptions(int argc, char* argv[]) {
    const GetoptTables tables = TablesFor(kTop, "+");
    opterr = 0;
    optind = 0;
    std::string_view word;
    while (const int code = NextOption(argc, argv, tables, word)) {
        if (code == 'h')
            return CommandFor(Action::Help);
        if (code == 'V')
            return CommandFor(Action::Version);
        return Refused(word, code, kTop);
    }
    if (optind >= argc)
        return UsageError{"no command given"};
    return std::nullopt;
}

} // namespace

std::variant<Command, UsageError> ParseCommandLine(int argc, char* argv[]) {
    if (argc < 2)
        return UsageError{"no command given"};
    if (auto ended = ReadLeadingOptions(argc, argv))
        return *std::move(ended);
    const std::string_view word = argv[optind];

    const CommandWord* chosen = nullptr;
    for (const auto& candidate : kCommands) {
        if (candidate.name == word)
            chosen = &candidate;
    }
    if (!chosen)
        return UsageError{"unknown command " + QuotedName(word)};

    Command command = CommandFor(chosen->action);
    bool sizeGiven = false;
    const GetoptTables tables = TablesFor(chosen->bit, "");
    // getopt sees the command word as its program name; options may stand
    // before or after the file name, and "--" ends them.
    const int subArgc = argc - optind;
    char** subArgv = argv + optind;
    optind = 0;
    std::string_view optionWord;
    while (const int code = NextOption(subArgc, subArgv, tables, optionWord)) {
        switch (code) {
        case 's': {
            const SizeReading size = ReadSegmentSize(optarg);
            if (!size.bytes)
                return UsageError{"the size " + QuotedName(optarg) +
                                  " is not taken: " + size.refusal};
            command.segmentBytes = *size.bytes;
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
        case kRecovery: {
            // How many a set takes depends on its count of segments: the
            // split says.
            const auto count = ParsePartCount(optarg);
            if (!count)
                return UsageError{"the number of recovery files must be a whole number from 1 "
                                  "to the number of segments, not " +
                                  QuotedName(optarg)};
            command.recoveryFiles = *count;
            command.checksums = true;
            break;
        }
        case kStdout:
            command.toStandardOutput = true;
            break;
        case 'C':
            // An empty name would quietly mean "beside the file".
            if (*optarg == '\0')
                return UsageError{"the option '--output-dir' needs a folder, not ''"};
            command.outputFolder = optarg;
            break;
        case 'q':
            command.quiet = true;
            break;
        case 'v':
            command.verbose = true;
            break;
        case 'h':
            return CommandFor(Action::Help);
        case 'V':
            return CommandFor(Action::Version);
        default:
            return Refused(optionWord, code, chosen->bit);
        }
    }
    if (sizeGiven && command.parts)
        return UsageError{"--size and --parts exclude each other"};
    if (command.quiet && command.verbose)
        return UsageError{"--quiet and --verbose exclude each other"};
    if (command.toStandardOutput && !command.outputFolder.empty())
        return UsageError{"--output-dir and --stdout exclude each other"};

    const int operands = subArgc - optind;
    if (operands == 0)
        return UsageError{"no file name given"};
    command.fileName = subArgv[optind];
    // A split of standard input names its set: the data has no name. After
    // "--", "-" is a file of that name, as it always was here.
    const bool afterEndOfOptions = optind > 1 && std::string_view(subArgv[optind - 1]) == "--";
    if (command.action == Action::Split && command.fileName == kStandardInput &&
        !afterEndOfOptions) {
        if (operands != 2)
            return UsageError{"split - reads standard input and needs the set's name after it, "
                              "as in: split - NAME"};
        command.setName = subArgv[optind + 1];
        if (command.setName.empty())
            return UsageError{"the set's name must not be ''"};
        if (command.parts)
            return UsageError{"--parts needs the size in advance, which standard input does not "
                              "give: use --size"};
        return command;
    }
    if (operands > 1)
        return UsageError{"one file name only, not " + std::to_string(operands)};
    return command;
}

} // namespace partwright::cli
