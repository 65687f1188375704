// The hashing under the limits a user or a service may set: with few
// descriptors or little memory, the hashing workers are fewer, down to the
// caller's thread alone, and an intact set is never found damaged or missing
// for want of them. (Before, with ulimit -n at 12 to 20, check listed present
// segments as "missing (too many open files)" and join refused; with
// ulimit -v at 64 MiB, both ended with "Resource temporarily unavailable.",
// naming nothing.)
#include <partwright/testing/Files.h>
#include <partwright/testing/Processes.h>
#include <partwright/testing/TempFolder.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace partwright::testing {
namespace {

void SkipUnderTheSanitizers() {
#ifdef PARTWRIGHT_SANITIZED
    GTEST_SKIP() << "the sanitizers need more memory and descriptors than these limits leave "
                    "(their shadow memory, the pipe that their checks of a pointer use)";
#endif
}

// partwright-cli with arguments, under the shell's ulimit option and value.
Outcome RunLimited(const std::string& limit, const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{"/bin/sh", "-c", "ulimit " + limit + " && exec \"$@\"", "sh",
                                  CliPath()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return RunProgram(argv);
}

TEST(CliHashingLimits, AnIntactSetIsFoundIntactUnderLimits) {
    SkipUnderTheSanitizers();
    if (::testing::Test::IsSkipped())
        return;
    const TempFolder folder;
    const std::string source = folder / "data";
    const std::string bytes = RandomBytes(32 * 1048576, 3);
    WriteBytes(source, bytes);
    ASSERT_EQ(RunCli({"split", "--quiet", "--checksums", "--size", "1024", source}).exitCode, 0);
    for (const std::string limit : {"-n 12", "-n 16", "-n 20", "-n 24", "-v 65536"}) {
        SCOPED_TRACE("ulimit " + limit);
        const Outcome check = RunLimited(limit, {"check", source + ".fsm"});
        EXPECT_EQ(check.exitCode, 0) << check;
        EXPECT_NE(check.out.find("All segments match the checksum list.\n"), std::string::npos)
            << check;
        std::filesystem::remove(source);
        const Outcome join = RunLimited(limit, {"join", source + ".fsm"});
        EXPECT_EQ(join.exitCode, 0) << join;
        EXPECT_EQ(join.out, "Complete!\n");
        EXPECT_TRUE(ReadBytes(source) == bytes);
    }
}

// Where not even the caller's thread alone can go on, the failure names the
// file it could not open, never the list's damage nor a missing segment.
TEST(CliHashingLimits, WhereNothingCanGoOnTheFailureNamesTheFile) {
    SkipUnderTheSanitizers();
    if (::testing::Test::IsSkipped())
        return;
    const TempFolder folder;
    const std::string source = folder / "data";
    WriteBytes(source, RandomBytes(4 * 1048576, 4));
    ASSERT_EQ(RunCli({"split", "--quiet", "--checksums", "--size", "1024", source}).exitCode, 0);
    std::filesystem::remove(source);
    for (const std::string action : {"check", "join"}) {
        SCOPED_TRACE(action);
        const Outcome run = RunLimited("-n 6", {action, source + ".fsm"});
        EXPECT_EQ(run.exitCode, 2) << run;
        // The list or a segment, whichever the descriptors ran out at.
        EXPECT_TRUE(run.err.starts_with("partwright-cli: Cannot open file \"" + source + "."))
            << run;
        EXPECT_NE(run.err.find(". Too many open files.\n"), std::string::npos) << run;
        EXPECT_EQ(run.err.find("damaged"), std::string::npos) << run;
        EXPECT_EQ(run.out.find("missing"), std::string::npos) << run;
        EXPECT_FALSE(std::filesystem::exists(source));
    }
}

} // namespace
} // namespace partwright::testing
