/*
 * Runs the program with many command lines and checks how it reads them, by exit status, by both
 * output streams and by the files it leaves. Command lines that must be refused stand in one table
 * and go through a single parameterised test, which expects the same treatment for each. The tests
 * after it cover what must be accepted: help and version requests, names that look like options,
 * and shortened option names. The runs that work on files get a temporary folder as their working
 * folder, so short relative names are enough.
 */
#include <partwright/testing/Files.h>
#include <partwright/testing/Processes.h>
#include <partwright/testing/TempFolder.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace partwright::testing {
namespace {

// One command line that must be refused. A row without a reason still has its status, its usage
// line and its untouched folder checked.
struct UsageCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters and digits, or underscores.
    const char* name;
    // What follows the program's name; an empty list runs it with no arguments.
    std::vector<std::string> args;
    const char* reason = nullptr; // the first line's reason, where it is checked
};

// googletest finds this by the type's namespace, so it has to stay beside UsageCase. Without it a
// failure would print the row as raw bytes.
void PrintTo(const UsageCase& row, std::ostream* out) {
    *out << row.name;
}

// Holds no state: a row brings all that differs from one run to the next.
class CliUsage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(CliUsage, GivesTheUsageLineAndStatus64AndTouchesNothing) {
    const TempFolder folder;
    // The file exists so that a row naming "f" is refused for its options or its count of names,
    // not for a missing file. Rows that name other files, such as "f.fsm", show that the refusal
    // comes before the files are looked up.
    WriteBytes(folder / "f", "data");
    // The folder is set for the child process alone, so the test's own working folder stays as it
    // is.
    const Outcome result = RunCli(GetParam().args, {.cwd = folder.Path()});
    // 64 is the customary status for wrong usage. It keeps a misread command line apart from an
    // operation that failed, which gives 1 or 2.
    EXPECT_EQ(result.exitCode, 64);
    // The line break in front demands that a line with the reason comes first, even for the rows
    // that don't say which reason they expect.
    EXPECT_NE(result.err.find("\nUsage: partwright-cli split ["), std::string::npos) << result.err;
    if (GetParam().reason != nullptr) {
        // The line break at the end makes this a comparison of the whole first line: a reason with
        // further words behind it fails.
        EXPECT_TRUE(
            result.err.starts_with("partwright-cli: " + std::string(GetParam().reason) + "\n"))
            << result.err;
    }
    EXPECT_EQ(result.out, "");
    // The same single name as before the run, so no segment, main file or output folder was
    // created on the way to the refusal.
    EXPECT_EQ(ListFolder(folder.Path()), std::vector<std::string>{"f"});
}

// Several rows stand just past a limit. The top size is 1000000000 KB of 1024 bytes: 1000000001 is
// one more, and 954G makes 954 * 1024 * 1024 = 1000341504, while 953G would still fit. The parts
// value 2147483648 is one above the largest 32-bit signed number. "--s" begins both --size and
// --sync, so it is refused with or without a value. A new row needs a name of its own, as the
// function at the end turns it into the test's name.
INSTANTIATE_TEST_SUITE_P(
    Table, CliUsage,
    ::testing::Values(
        UsageCase{"NoArguments", {}}, UsageCase{"UnknownCommand", {"cut", "f"}},
        UsageCase{"SplitWithoutFile", {"split"}},
        UsageCase{"SplitWithTwoFiles", {"split", "f", "f"}},
        UsageCase{"SizeZero", {"split", "--size", "0", "f"}},
        UsageCase{"SizeAboveTheTop", {"split", "--size", "1000000001", "f"}},
        UsageCase{"SizeNegative", {"split", "-s", "-5", "f"}},
        UsageCase{"SizeWithALowerCaseG", {"split", "--size=12g", "f"}},
        UsageCase{"SizeInGnuBlocks",
                  {"split", "--size=12b", "f"},
                  "the size '12b' is not taken: GNU split reads 'b' as 512-byte blocks, which are "
                  "not taken here: write K (1024 bytes) or KB (1000)"},
        UsageCase{"SizeOfNoBytes",
                  {"split", "-s", "0KB", "f"},
                  "the size '0KB' is not taken: it must make 1 byte to 1000000000 KB (of 1024 "
                  "bytes)"},
        UsageCase{"SizeWithAUnitOfItsOwn", {"split", "--size=12T", "f"}},
        UsageCase{"SizeWithAFraction", {"split", "--size", "1.5M", "f"}},
        UsageCase{"SizeInHex", {"split", "--size", "0x10", "f"}},
        UsageCase{"SizeWithADollar", {"split", "--size", "$10", "f"}},
        UsageCase{"SizeAboveTheTopInGiB", {"split", "--size", "954G", "f"}},
        UsageCase{"SizeErrorSaysWhatIsTaken",
                  {"split", "-s", "2 M", "f"},
                  "the size '2 M' is not taken: the unit ' M' is none of K, KiB or k (1024 "
                  "bytes), KB or kB (1000), M, MiB or m (1024 K), MB (1000 KB), G or GiB (1024 "
                  "M), GB (1000 MB)"},
        UsageCase{"PartsZero", {"split", "--parts", "0", "f"}},
        UsageCase{"PartsWithAUnit", {"split", "--parts", "4K", "f"}},
        UsageCase{"PartsAboveTheTop", {"split", "-p", "2147483648", "f"}},
        UsageCase{"PartsWithoutValue",
                  {"split", "f", "--parts"},
                  "the option '--parts' needs a number of segments"},
        UsageCase{"SizeAndParts",
                  {"split", "--parts", "3", "-s", "10", "f"},
                  "--size and --parts exclude each other"},
        UsageCase{"RecoveryZero",
                  {"split", "--recovery", "0", "f"},
                  "the number of recovery files must be a whole number from 1 to the number of "
                  "segments, not '0'"},
        UsageCase{"RecoveryAsAPercentage", {"split", "--recovery", "10%", "f"}},
        UsageCase{"RecoveryWithoutValue",
                  {"split", "f", "--recovery"},
                  "the option '--recovery' needs a number of recovery files"},
        UsageCase{"RecoveryIsNotAnOptionOfJoin", {"join", "--recovery", "3", "f"}},
        UsageCase{"PartsIsNotAnOptionOfJoin", {"join", "--parts", "3", "f"}},
        UsageCase{"ForceIsNotAnOptionOfCheck", {"check", "--force", "f"}},
        UsageCase{"RepairWithoutFile", {"repair"}, "no file name given"},
        UsageCase{"RepairWithTwoFiles", {"repair", "f.fsm", "g.fsm"}},
        UsageCase{"OutputDirIsNotAnOptionOfRepair", {"repair", "-C", "d", "f.fsm"}},
        UsageCase{"RepairQuietAndVerbose", {"repair", "-q", "-v", "f.fsm"},
                  "--quiet and --verbose exclude each other"},
        UsageCase{"ForceTakesNoValue",
                  {"split", "--force=yes", "f"},
                  "the option '--force' takes no value"},
        UsageCase{"SizeWithTrailingBlank", {"split", "--size", "12 ", "f"}},
        UsageCase{"SizeAllOnesHexIsMinusOne", {"split", "-s", "$FFFFFFFF", "f"}},
        UsageCase{"SizeEmpty", {"split", "--size=", "f"}},
        UsageCase{"SizeWithoutValue", {"split", "f", "--size"}},
        UsageCase{"UnknownLongOption", {"split", "--bogus", "f"}, "unknown option '--bogus'"},
        UsageCase{"UnknownShortOptionInCluster", {"split", "-qx", "f"}, "unknown option '-x'"},
        UsageCase{"ValueForAnOptionWithoutOne",
                  {"split", "--sync=1", "f"},
                  "the option '--sync' takes no value"},
        UsageCase{"ValueForAShortOptionsLongName",
                  {"join", "--quiet=yes", "f"},
                  "the option '--quiet' takes no value"},
        UsageCase{"NameLikeAnOptionWithoutDashDash", {"split", "-f"}},
        UsageCase{"SizeIsNotAnOptionOfJoin", {"join", "--size", "5", "f"}},
        UsageCase{"SyncIsNotAnOptionOfJoin", {"join", "--sync", "f"}},
        UsageCase{"ChecksumsIsNotAnOptionOfJoin", {"join", "--checksums", "f"}},
        UsageCase{"JoinWithoutFile", {"join"}}, UsageCase{"CheckWithTwoFiles", {"check", "f", "f"}},
        UsageCase{"AnAmbiguousPrefixNamesItsCandidates",
                  {"split", "--s", "1", "f"},
                  "option '--s' is ambiguous; possibilities: '--size' '--sync'"},
        UsageCase{"AnAmbiguousPrefixWithAValue",
                  {"split", "--s=1", "f"},
                  "option '--s=1' is ambiguous; possibilities: '--size' '--sync'"},
        UsageCase{"APrefixOfVerboseAndVersion",
                  {"join", "--ver", "f"},
                  "option '--ver' is ambiguous; possibilities: '--verbose' '--version'"},
        UsageCase{"APrefixOfNoOptionOfTheCommand", {"check", "--f", "f"}, "unknown option '--f'"},
        UsageCase{"AnUnknownOptionBeforeTheCommand",
                  {"--bogus", "split", "f"},
                  "unknown option '--bogus'"},
        UsageCase{"AnOptionOfACommandBeforeIt", {"-q", "split", "f"}, "unknown option '-q'"},
        UsageCase{"AnOptionBeforeHelpIsStillRead",
                  {"split", "--bogus", "--help", "f"},
                  "unknown option '--bogus'"},
        UsageCase{"OnlyAnOptionBeforeTheCommand", {"--"}, "no command given"},
        UsageCase{"VerboseIsNotAnOptionOfCheck",
                  {"check", "--verbose", "f"},
                  "unknown option '--verbose'"},
        UsageCase{"QuietAndVerbose",
                  {"join", "-q", "--verbose", "f"},
                  "--quiet and --verbose exclude each other"},
        UsageCase{"AnEmptyOutputFolder",
                  {"split", "-C", "", "f"},
                  "the option '--output-dir' needs a folder, not ''"},
        UsageCase{"StandardInputWithoutASetName",
                  {"split", "-"},
                  "split - reads standard input and needs the set's name after it, as in: "
                  "split - NAME"},
        UsageCase{"StandardInputWithTwoSetNames", {"split", "-", "a", "b"}},
        UsageCase{"StandardInputWithAnEmptySetName", {"split", "-", ""}},
        UsageCase{"PartsOfStandardInput",
                  {"split", "-p", "3", "-", "name"},
                  "--parts needs the size in advance, which standard input does not give: use "
                  "--size"},
        UsageCase{"AnEmptyOutputFolderOfAJoin",
                  {"join", "--output-dir=", "f.fsm"},
                  "the option '--output-dir' needs a folder, not ''"}),
    [](const auto& info) { return std::string(info.param.name); });

// --help and --version win wherever they stand among the options, as
// getopt reads them: in order, up to "--".
TEST(CliHelp, HelpAndVersionGoToStandardOutputWhereverTheyStand) {
    // Compared in full, so a change to the program's version text has to be made here too. The
    // help is compared by its start only and can grow freely.
    const std::string kVersion =
        "partwright-cli (Partwright) 1.0.0.0\n"
        "Copyright (C) 2026 Partwright developers\n"
        "License GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
        "This is free software: you are free to change and redistribute it.\n"
        "There is NO WARRANTY, to the extent permitted by law.\n";
    // Reading stops at the first request: "--help --version" gives the help, and "--help --bogus"
    // never reaches the unknown option, though the table above refuses "--bogus --help". A prefix
    // is matched against the options of the command: "check --v" is the version because check has
    // no --verbose, while join and split need "--vers" to tell the two apart.
    const struct {
        std::vector<std::string> args;
        bool help; // else the version
    } cases[] = {
        {{"--help"}, true},
        {{"-h"}, true},
        {{"--he"}, true},
        {{"split", "--help"}, true},
        {{"join", "-h"}, true},
        {{"split", "f", "--help"}, true},
        {{"split", "--help", "--bogus"}, true},
        {{"check", "one", "two", "--help"}, true},
        {{"--help", "--version"}, true},
        {{"--version"}, false},
        {{"-V"}, false},
        {{"--vers"}, false},
        {{"--version", "--bogus"}, false},
        {{"split", "--version"}, false},
        {{"split", "--vers", "f"}, false},
        {{"join", "-V"}, false},
        {{"check", "--v"}, false},
        {{"split", "-qV", "f"}, false},
    };
    for (const auto& [args, help] : cases) {
        // Joined only for the trace, so that a failure names the command line it belongs to.
        std::string line;
        for (const std::string& arg : args)
            line += " " + arg;
        SCOPED_TRACE(line);
        // No working folder is needed. The names in these rows need not exist, as the request is
        // answered before a file is opened.
        const Outcome result = RunCli(args);
        EXPECT_EQ(result.exitCode, 0);
        if (help)
            EXPECT_TRUE(result.out.starts_with("Usage: partwright-cli split")) << result.out;
        else
            EXPECT_EQ(result.out, kVersion);
        // A request for help is no error, so standard error stays empty, unlike the usage line of
        // a refused command.
        EXPECT_EQ(result.err, "");
    }
}

// A value and what follows "--" are names, even where they read as options.
TEST(CliHelp, HelpAsAValueOrAfterDashDashIsAName) {
    const TempFolder folder;
    // A file whose name is also an option, so that only its place on the command line can decide
    // which is meant.
    WriteBytes(folder / "--help", "data");
    // Without the "--" this would print the help and also exit with 0. The main file looked for
    // below is what shows that a split took place.
    const Outcome split = RunCli({"split", "--", "--help"}, {.cwd = folder.Path()});
    EXPECT_EQ(split.exitCode, 0) << split;
    EXPECT_TRUE(Exists(folder / "--help.fsm"));
    // -C takes the next argument as its value whatever it looks like, so "--version" is a folder
    // here. No such folder exists, and the join must fail on that.
    const Outcome folderNamed =
        RunCli({"join", "-C", "--version", "--", "--help.fsm"}, {.cwd = folder.Path()});
    // Status 1, not 64 or 0: the command line was read without complaint and the operation failed.
    // The message naming '--version' shows where the argument went.
    EXPECT_EQ(folderNamed.exitCode, 1) << folderNamed;
    EXPECT_EQ(folderNamed.err, "partwright-cli: The output folder must be an existing folder.\n"
                               "partwright-cli: '--version': No such file or directory\n");
}

TEST(CliOptions, ALongOptionMayBeAbbreviatedToAPrefixOfItsOwn) {
    const TempFolder folder;
    // At 1024 bytes to a segment, 3000 bytes make two full segments and one of 952, hence the
    // three segment files expected below.
    WriteBytes(folder / "f", RandomBytes(3000, 9));
    // Has to be there before the run, since an output folder that does not exist is refused.
    fs::create_directory(folder / "out");
    // Each prefix fits one option of split: "--si" needs its second letter because "--s" would
    // also fit --sync. A value may follow after "=" or as the next argument, in the shortened form
    // as in the full one.
    const Outcome split = RunCli({"split", "--si=1", "--che", "--sy", "--out", "out", "--q", "f"},
                                 {.cwd = folder.Path()});
    EXPECT_EQ(split.exitCode, 0) << split;
    // The missing "Done!!" shows that "--q" was read as --quiet.
    EXPECT_EQ(split.out, "");
    // The place of the files shows that "--out" was understood, their number that "--si=1" was,
    // and f.sha256sums that "--che" was. "--sy" leaves no trace here beyond the exit status.
    EXPECT_EQ(ListFolder(folder / "out"),
              (std::vector<std::string>{"f.1.fss", "f.2.fss", "f.3.fss", "f.fsm", "f.sha256sums"}));
}

} // namespace
} // namespace partwright::testing
