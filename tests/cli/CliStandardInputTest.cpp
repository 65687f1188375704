// split - NAME: the data comes from standard input, as from tar in a pipe.
#include <partwright/testing/Files.h>
#include <partwright/testing/Processes.h>
#include <partwright/testing/TempFolder.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace partwright::testing {
namespace {

class CliStandardInput : public ::testing::Test {
protected:
    void SetUp() override {
        m_bytes = RandomBytes(3 * 1024 + 100, 19);
        WriteBytes(m_folder / "data", m_bytes);
        fs::create_directory(m_folder / "out");
    }
    // shellLine run by sh in the test's folder, with $CLI the program.
    Outcome Shell(const std::string& shellLine) {
        return RunProgram({"/bin/sh", "-c", "CLI='" + CliPath() + "'; " + shellLine},
                          {.cwd = m_folder.Path()});
    }
    TempFolder m_folder;
    std::string m_bytes;
};

TEST_F(CliStandardInput, ASetSplitFromAPipeJoinsBackToItsBytes) {
    struct Case {
        const char* what;
        const char* command;
        const char* err; // all of standard error
        const char* out = "Done!!\n";
    } const cases[] = {
        {"a pipe", "cat data | $CLI split -s 1 - out/name",
         "partwright-cli: note: the free space is not checked for standard input\n"},
        {"a pipe, quiet", "cat data | $CLI split -q -s 1 - out/name", "", ""},
        {"a pipe, forced: no free space to check", "cat data | $CLI split --force -s 1 - out/name",
         ""},
        {"a pipe into an output folder", "cat data | $CLI split -s 1 -C out - elsewhere/name",
         "partwright-cli: note: the free space is not checked for standard input\n"},
        {"a file on standard input", "$CLI split -q -s 1 - out/name < data", "", ""},
        {"a pipe, durable", "cat data | $CLI split -q --sync -s 1 - out/name", "", ""},
        {"a pipe, with its checksum list", "cat data | $CLI split -q --checksums -s 1 - out/name",
         "", ""},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        const Outcome split = Shell(each.command);
        ASSERT_EQ(split.exitCode, 0) << split;
        EXPECT_EQ(split.err, each.err);
        EXPECT_EQ(split.out, each.out);
        for (int k = 1; k <= 3; ++k)
            EXPECT_EQ(ReadFile(m_folder / ("out/name." + std::to_string(k) + ".fss")).size(),
                      1024u);
        const Outcome join = RunCli({"join", m_folder / "out/name.fsm"});
        ASSERT_EQ(join.exitCode, 0) << join;
        EXPECT_EQ(ReadFile(m_folder / "out/name"), m_bytes);
        fs::remove_all(m_folder / "out");
        fs::create_directory(m_folder / "out");
    }
}

TEST_F(CliStandardInput, VerboseNamesEachFileAsItIsMade) {
    const Outcome split = Shell("cat data | $CLI split -v -s 2 - out/name");
    ASSERT_EQ(split.exitCode, 0) << split;
    EXPECT_EQ(split.out, "creating file 'out/name.1.fss'\ncreating file 'out/name.2.fss'\n"
                         "creating file 'out/name.fsm'\nDone!!\n");
}

TEST_F(CliStandardInput, NothingInThePipeMakesASetOfNoSegments) {
    const Outcome split = Shell("true | $CLI split -q - out/name");
    ASSERT_EQ(split.exitCode, 0) << split;
    EXPECT_EQ(ListFolder(m_folder / "out"), std::vector<std::string>{"name.fsm"});
    const Outcome join = RunCli({"join", m_folder / "out/name.fsm"});
    ASSERT_EQ(join.exitCode, 0) << join;
    EXPECT_EQ(ReadFile(m_folder / "out/name"), "");
}

TEST_F(CliStandardInput, ATerminalOnStandardInputIsRefused) {
    const Outcome split = RunCliOnTerminal({"split", "-", "out/name"}, m_folder.Path());
    EXPECT_EQ(split.exitCode, 64);
    EXPECT_EQ(split.out, "partwright-cli: standard input is a terminal: split - reads the data "
                         "from a pipe or a file, as in: tar c DIR | partwright-cli split - "
                         "NAME\r\n");
    EXPECT_TRUE(ListFolder(m_folder / "out").empty());
}

// A writer that has gone quiet (tar waiting on a slow disk) must not hold
// up a stop: SIGTERM while the pipe is idle ends the split at once.
TEST_F(CliStandardInput, AStopWhileThePipeIsIdleEndsTheSplit) {
    const std::string fifo = m_folder / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    Child split({"/bin/sh", "-c", "exec \"$0\" split -q -s 1 - out/name < fifo", CliPath()},
                {.cwd = m_folder.Path()});
    // Opened once the shell has opened its end.
    const int writer = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    const std::string segment = RandomBytes(1024, 4);
    ASSERT_EQ(write(writer, segment.data(), segment.size()), 1024);
    // Segment 1 whole: the split now waits on the pipe for segment 2.
    while (!fs::exists(m_folder / "out/name.1.fss"))
        usleep(1000);
    split.Kill(SIGTERM);
    const Outcome stopped = split.Wait();
    close(writer);
    EXPECT_EQ(stopped.signal, SIGTERM) << stopped;
    EXPECT_EQ(ListFolder(m_folder / "out"), std::vector<std::string>{"name.1.fss"});
    EXPECT_EQ(ReadFile(m_folder / "out/name.1.fss"), segment);
}

// The kernel's own files report a size of 0 and hold data all the same.
TEST_F(CliStandardInput, PartsOfAFileThatReportsNoSizeAreRefused) {
    if (!fs::exists("/proc/self/mountinfo"))
        GTEST_SKIP() << "no /proc here";
    // Not empty, and st_size 0: what --parts would divide.
    const Outcome split =
        RunCli({"split", "-p", "4", "-C", m_folder / "out", "/proc/self/mountinfo"});
    EXPECT_EQ(split.exitCode, 64);
    EXPECT_EQ(split.err, "partwright-cli: --parts needs the file's size, and "
                         "'/proc/self/mountinfo' reports none (0 bytes, yet it holds data): use "
                         "--size\n");
    EXPECT_TRUE(ListFolder(m_folder / "out").empty());
    // By size, such a file is taken to its end, none of its bytes lost.
    const Outcome bySize =
        RunCli({"split", "-q", "-s", "1", "-C", m_folder / "out", "/proc/self/mountinfo"});
    ASSERT_EQ(bySize.exitCode, 0) << bySize;
    EXPECT_TRUE(fs::exists(m_folder / "out/mountinfo.1.fss"));
    EXPECT_TRUE(fs::exists(m_folder / "out/mountinfo.fsm"));
}

} // namespace
} // namespace partwright::testing
