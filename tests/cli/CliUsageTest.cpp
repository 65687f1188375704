#include <partwright/testing/Files.h>
#include <partwright/testing/Processes.h>
#include <partwright/testing/TempFolder.h>

#include <gtest/gtest.h>

namespace partwright::testing {
namespace {

struct UsageCase {
    const char* name;
    std::vector<std::string> args;
    const char* reason = nullptr; // the first line's reason, where it is checked
};

void PrintTo(const UsageCase& row, std::ostream* out) {
    *out << row.name;
}

class CliUsage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(CliUsage, GivesTheUsageLineAndStatus64AndTouchesNothing) {
    const TempFolder folder;
    WriteBytes(folder / "f", "data");
    const Outcome result = RunCli(GetParam().args, {.cwd = folder.Path()});
    EXPECT_EQ(result.exitCode, 64);
    EXPECT_NE(result.err.find("\nUsage: partwright-cli split ["), std::string::npos) << result.err;
    if (GetParam().reason != nullptr) {
        EXPECT_TRUE(
            result.err.starts_with("partwright-cli: " + std::string(GetParam().reason) + "\n"))
            << result.err;
    }
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(ListFolder(folder.Path()), std::vector<std::string>{"f"});
}

INSTANTIATE_TEST_SUITE_P(
    Table, CliUsage,
    ::testing::Values(
        UsageCase{"NoArguments", {}}, UsageCase{"UnknownCommand", {"cut", "f"}},
        UsageCase{"SplitWithoutFile", {"split"}},
        UsageCase{"SplitWithTwoFiles", {"split", "f", "f"}},
        UsageCase{"SizeZero", {"split", "--size", "0", "f"}},
        UsageCase{"SizeAboveTheTop", {"split", "--size", "1000000001", "f"}},
        UsageCase{"SizeNegative", {"split", "-s", "-5", "f"}},
        UsageCase{"SizeWithALowerCaseUnit", {"split", "--size=12k", "f"}},
        UsageCase{"SizeWithAUnitOfItsOwn", {"split", "--size=12T", "f"}},
        UsageCase{"SizeWithAFraction", {"split", "--size", "1.5M", "f"}},
        UsageCase{"SizeInHex", {"split", "--size", "0x10", "f"}},
        UsageCase{"SizeWithADollar", {"split", "--size", "$10", "f"}},
        UsageCase{"SizeAboveTheTopInGiB", {"split", "--size", "954G", "f"}},
        UsageCase{"SizeErrorSaysWhatIsTaken",
                  {"split", "-s", "2 M", "f"},
                  "the size must be digits with an optional unit, K, KB or KiB (1024 bytes, the "
                  "default), M, MB or MiB, G, GB or GiB (each a power of 1024), making 1 to "
                  "1000000000 KB, not '2 M'"},
        UsageCase{"PartsZero", {"split", "--parts", "0", "f"}},
        UsageCase{"PartsWithAUnit", {"split", "--parts", "4K", "f"}},
        UsageCase{"PartsAboveTheTop", {"split", "-p", "2147483648", "f"}},
        UsageCase{"PartsWithoutValue",
                  {"split", "f", "--parts"},
                  "the option '--parts' needs a number of segments"},
        UsageCase{"SizeAndParts",
                  {"split", "--parts", "3", "-s", "10", "f"},
                  "--size and --parts exclude each other"},
        UsageCase{"PartsIsNotAnOptionOfJoin", {"join", "--parts", "3", "f"}},
        UsageCase{"ForceIsNotAnOptionOfCheck", {"check", "--force", "f"}},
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
        UsageCase{"JoinWithoutFile", {"join"}},
        UsageCase{"CheckWithTwoFiles", {"check", "f", "f"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CliHelp, HelpAndVersionGoToStandardOutput) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, {"-h"}, {"split", "--help"}, {"join", "-h"}}) {
        const Outcome result = RunCli(args);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_TRUE(result.out.starts_with("Usage: partwright-cli split")) << result.out;
        EXPECT_EQ(result.err, "");
    }
    const Outcome version = RunCli({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "partwright-cli 1.0.0.0\n");
}

} // namespace
} // namespace partwright::testing
