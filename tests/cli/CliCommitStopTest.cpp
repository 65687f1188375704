// A Ctrl-C that falls while a join commits: either the file is replaced, the
// join says "Complete!" and the exit status is 0, or nothing is replaced and
// the program ends by the signal. (Before, a stop during the rename replaced
// the file, printed "Complete!" and then ended by the signal, which a script
// reads as "nothing replaced"; a second Ctrl-C there ended it at once, after
// the rename, with nothing said.)
#include <partwright/testing/Files.h>
#include <partwright/testing/Processes.h>
#include <partwright/testing/TempFolder.h>

#include <gtest/gtest.h>

#include <signal.h>

#include <string>

namespace partwright::testing {
namespace {

TEST(CliCommitStop, AStopDuringTheCommitHasOneOutcome) {
    const struct {
        const char* when;
        const char* call;
        int times;
        bool replaced;
    } cases[] = {
        {"during the flush before the new file takes the name", "fsync", 1, false},
        {"twice during that flush", "fsync", 2, false},
        {"during the rename", "renameat", 1, true},
        {"twice during the rename", "renameat", 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when);
        const TempFolder folder;
        const std::string file = folder / "data";
        const std::string bytes = RandomBytes(300000, 5);
        WriteBytes(file, bytes);
        ASSERT_EQ(RunCli({"split", "--quiet", "-s", "100", file}).exitCode, 0);
        WriteBytes(file, "the old file");
        const Outcome join =
            RunProgram({"/usr/bin/env", std::string("PARTWRIGHT_TEST_SIGNAL_IN=") + c.call,
                        "PARTWRIGHT_TEST_SIGNAL_TIMES=" + std::to_string(c.times),
                        "LD_PRELOAD=" PARTWRIGHT_SIGNAL_IN_CALL,
                        "ASAN_OPTIONS=verify_asan_link_order=0", CliPath(), "join", file + ".fsm"});
        if (c.replaced) {
            EXPECT_EQ(join.signal, 0) << join;
            EXPECT_EQ(join.exitCode, 0) << join;
            EXPECT_EQ(join.out, "Complete!\n");
            EXPECT_TRUE(ReadBytes(file) == bytes);
        } else {
            EXPECT_EQ(join.signal, SIGINT) << join;
            EXPECT_EQ(join.out, "");
            EXPECT_EQ(ReadBytes(file), "the old file");
        }
    }
}

} // namespace
} // namespace partwright::testing
