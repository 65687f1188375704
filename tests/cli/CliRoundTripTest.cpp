/*
 * Splits a file of random bytes with the program, compares the segments with the slices of the
 * source they should hold, then deletes the source and joins the set back into the same bytes. The
 * table at the end gives the sizes and options, and the one parameterised test runs once per row.
 * A row states the segment size in bytes separately from the argument given to the program, so a
 * misread unit shows up as wrong segment contents.
 */
#include <partwright/testing/Files.h>
#include <partwright/testing/Processes.h>
#include <partwright/testing/TempFolder.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace partwright::testing {
namespace {

struct RoundTripCase {
    const char* name;
    const char* size;         // as --size takes it
    std::size_t segmentBytes; // what that makes
    std::size_t fileSize;
    std::vector<std::string> extraOptions;
};

// GoogleTest finds this overload through the row's namespace and prints the name in place of the
// struct's raw bytes.
void PrintTo(const RoundTripCase& row, std::ostream* out) {
    *out << row.name;
}

class CliRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(CliRoundTrip, SegmentsHoldTheBytesInOrderAndTheJoinGivesThemBack) {
    const auto& param = GetParam();
    const TempFolder folder;
    const std::string source = folder / "random.bin";
    const std::string bytes = RandomBytes(param.fileSize, static_cast<unsigned>(param.fileSize));
    WriteBytes(source, bytes);

    std::vector<std::string> args{"split", "--size", param.size};
    args.insert(args.end(), param.extraOptions.begin(), param.extraOptions.end());
    args.push_back(source);
    const Outcome split = RunCli(args);
    ASSERT_EQ(split.exitCode, 0) << split.err;

    const std::size_t segmentBytes = param.segmentBytes;
    // Rounds up, so a short last segment counts: 3079 bytes at 1024 give 4102 / 1024 = 4. An empty
    // file gives 1023 / 1024 = 0, and the loop is skipped.
    const std::size_t count = (param.fileSize + segmentBytes - 1) / segmentBytes;
    for (std::size_t k = 1; k <= count; ++k) {
        SCOPED_TRACE("segment " + std::to_string(k));
        // substr stops at the end of the string, so the last segment is compared with just what
        // remains: for 1025 bytes, segment 2 must be one byte long.
        EXPECT_EQ(ReadFile(source + "." + std::to_string(k) + ".fss"),
                  bytes.substr((k - 1) * segmentBytes, segmentBytes));
    }
    EXPECT_FALSE(fs::exists(source + "." + std::to_string(count + 1) + ".fss"));

    // With the source left in place, the final comparison could pass without the join having
    // written anything.
    fs::remove(source);
    const Outcome join = RunCli({"join", source + ".fsm"});
    ASSERT_EQ(join.exitCode, 0) << join.err;
    EXPECT_EQ(ReadFile(source), bytes);
}

constexpr std::size_t S = 1024;
constexpr std::size_t MiB = 1024 * 1024;

INSTANTIATE_TEST_SUITE_P(
    Table, CliRoundTrip,
    ::testing::Values(RoundTripCase{"Empty", "1", S, 0, {}},
                      RoundTripCase{"OneByte", "1", S, 1, {}},
                      RoundTripCase{"OneByteShortOfASegment", "1", S, S - 1, {}},
                      RoundTripCase{"OneSegment", "1", S, S, {}},
                      RoundTripCase{"OneByteOverASegment", "1", S, S + 1, {}},
                      RoundTripCase{"ThreeSegments", "1", S, 3 * S, {}},
                      RoundTripCase{"ThreeSegmentsAndABit", "1", S, 3 * S + 7, {}},
                      RoundTripCase{"AFewMiBInMiBSegments", "1024", MiB, 3 * MiB + 17, {}},
                      RoundTripCase{"AFewMiBInOddSegments", "700", 700 * S, 5 * MiB + 3, {}},
                      RoundTripCase{"AFewMiBDurable", "1024", MiB, 4 * MiB, {"--sync"}},
                      RoundTripCase{"QuietAndDurable", "1", S, 10 * S + 1, {"--quiet", "--sync"}},
                      // Sizes in bytes that are no whole number of KB, as
                      // coreutils reads their units.
                      RoundTripCase{"DecimalKilobytes", "1KB", 1000, 3007, {}},
                      RoundTripCase{"AWholeNumberOfDecimalKilobytes", "3kB", 3000, 9000, {}},
                      RoundTripCase{"DecimalMegabytes", "1MB", 1000000, 3 * MiB, {}},
                      RoundTripCase{
                          "DecimalMegabytesAndChecksums", "2MB", 2000000, 4000001, {"--checksums"}},
                      RoundTripCase{"BinaryMegabytes", "1M", MiB, 2 * MiB + 1, {}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace partwright::testing
