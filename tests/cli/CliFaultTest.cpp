#include "CliRunner.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace partwright::testing {
namespace {

struct ShortWriteCase {
    const char* name;
    std::size_t fileSize;
    int segmentSizeKb;
    rlim_t fileSizeLimit;
};

void PrintTo(const ShortWriteCase& row, std::ostream* out) {
    *out << row.name;
}

class CliShortWrite : public ::testing::TestWithParam<ShortWriteCase> {};

// RLIMIT_FSIZE makes a full disk without root: the write past it fails with
// EFBIG, which must be reported rather than end the process with SIGXFSZ.
TEST_P(CliShortWrite, IsAStreamWriteErrorAndLeavesNoMainFile) {
    const auto& param = GetParam();
    const TempFolder folder;
    const std::string source = folder / "data";
    WriteBytes(source, RandomBytes(param.fileSize, 7));

    const CliResult split = RunCli({"split", "-s", std::to_string(param.segmentSizeKb), source},
                                   {.fileSizeLimit = param.fileSizeLimit});
    EXPECT_FALSE(split.signaled) << "ended by signal " << split.status - 128;
    EXPECT_EQ(split.status, 2);
    EXPECT_EQ(split.err, "partwright-cli: Stream write error.\n");
    EXPECT_EQ(split.out, "");
    EXPECT_FALSE(fs::exists(source + ".fsm"));
}

INSTANTIATE_TEST_SUITE_P(Table, CliShortWrite,
                         ::testing::Values(ShortWriteCase{"InASegment", 200 * 1024, 100, 64 * 1024},
                                           // The segment fits; the main file of 70 bytes does not.
                                           ShortWriteCase{"InTheMainFile", 40, 1, 50}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace partwright::testing
