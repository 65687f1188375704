#include <partwright/testing/Files.h>
#include <partwright/testing/Processes.h>
#include <partwright/testing/TempFolder.h>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace partwright::testing {
namespace {

struct ShortWriteCase {
    const char* name;
    std::size_t fileSize;
    int segmentSizeKb;
    rlim_t fileSizeLimit;
    const char* fileWritten; // after the source's name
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

    const Outcome split = RunCli({"split", "-s", std::to_string(param.segmentSizeKb), source},
                                 {.fileSizeLimit = static_cast<long long>(param.fileSizeLimit)});
    EXPECT_EQ(split.signal, 0) << "ended by signal " << split.signal;
    EXPECT_EQ(split.exitCode, 2);
    // Standard error goes to a file as well, which the limit cuts short.
    const std::string told = "partwright-cli: Stream write error.\npartwright-cli: '" + source +
                             param.fileWritten + "': File too large\n";
    EXPECT_EQ(split.err, told.substr(0, param.fileSizeLimit));
    EXPECT_EQ(split.out, "");
    EXPECT_FALSE(fs::exists(source + ".fsm"));
}

INSTANTIATE_TEST_SUITE_P(Table, CliShortWrite,
                         ::testing::Values(ShortWriteCase{"InASegment", 200 * 1024, 100, 64 * 1024,
                                                          ".1.fss"},
                                           // The segment fits; the main file of 70 bytes does not.
                                           ShortWriteCase{"InTheMainFile", 40, 1, 50, ".fsm"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace partwright::testing
