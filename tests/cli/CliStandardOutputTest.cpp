/*
 * Joins a set to standard output and checks that the bytes go there, the notes go to standard
 * error and the folder stays as it was. Tests that need a set call Split first, which leaves the
 * segments and main file but no source, then join directly, in a bash pipeline or on a terminal.
 * The failure cases pin down when the program stops: before any output for a missing segment, a
 * terminal or a file of the set, and after the good segments for a damaged one.
 */
#include <partwright/testing/Files.h>
#include <partwright/testing/Processes.h>
#include <partwright/testing/TempFolder.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

namespace partwright::testing {
namespace {

// A set of data.bin in 1 KB segments, split by partwright-cli, with or
// without its checksum list, and data.bin itself gone.
class CliStandardOutput : public ::testing::Test {
public:
    std::string Base() const { return m_folder / "data.bin"; }
    std::string Segment(int k) const { return Base() + "." + std::to_string(k) + ".fss"; }
    std::string MainFile() const { return Base() + ".fsm"; }
    // The bytes of segments first to last, counted from 1 and both included: Pieces(1, 4) starts
    // at offset 0 and takes 4096 bytes.
    std::string Pieces(int first, int last) const {
        return m_bytes.substr((first - 1) * 1024, (last - first + 1) * 1024);
    }

    // The default size is 65636 bytes, which makes 64 full segments and a 65th of 100 bytes. A
    // test may call this again to replace the set with another.
    void Split(bool checksums, std::size_t size = 64 * 1024 + 100) {
        m_bytes = RandomBytes(size, 23);
        WriteBytes(Base(), m_bytes);
        std::vector<std::string> arguments{"split", "-q", "--size", "1", Base()};
        // Goes in after the word "split", ahead of the other options.
        if (checksums)
            arguments.insert(arguments.begin() + 1, "--checksums");
        const Outcome split = RunCli(arguments);
        ASSERT_EQ(split.exitCode, 0) << split.err;
        ASSERT_EQ(::unlink(Base().c_str()), 0);
    }

    // Runs script in bash with $1 the CLI, $2 the main file and $3 other,
    // its streams captured.
    Outcome Shell(const std::string& script, const std::string& other = {}) const {
        // Needs bash, not plain sh, for the PIPESTATUS array used in the scripts. The second
        // "bash" becomes $0, so the program's path is $1.
        return RunProgram({"/bin/bash", "-c", script, "bash", CliPath(), MainFile(), other});
    }

    TempFolder m_folder;
    std::string m_bytes;
};

TEST_F(CliStandardOutput, WritesTheFileToAPipeOrAFileAndCreatesNothing) {
    for (const bool checksums : {false, true}) {
        for (const bool pipe : {true, false}) {
            SCOPED_TRACE(std::string(checksums ? "a list" : "no list") + (pipe ? ", a pipe" : ""));
            Split(checksums);
            const auto before = Snapshot(m_folder.Path());
            // A pipeline's status is that of its last command, here cat, so the script exits with
            // the join's own status from PIPESTATUS.
            const Outcome join =
                pipe ? Shell("\"$1\" join --stdout \"$2\" | cat; exit \"${PIPESTATUS[0]}\"")
                     : RunCli({"join", "--stdout", MainFile()});
            EXPECT_EQ(join.exitCode, 0) << join.err;
            // Compared inside EXPECT_TRUE so that a failure prints a byte count and not 64 KB of
            // binary data.
            EXPECT_TRUE(join.out == m_bytes) << join.out.size() << " bytes";
            EXPECT_EQ(join.err, "Complete!\n") << "notes go to standard error";
            EXPECT_EQ(Snapshot(m_folder.Path()), before);
        }
    }
    const Outcome quiet = RunCli({"join", "--stdout", "-q", MainFile()});
    EXPECT_EQ(quiet.exitCode, 0);
    EXPECT_EQ(quiet.err, "");
}

TEST_F(CliStandardOutput, ADamagedSegmentIsNamedAfterTheSegmentsBeforeIt) {
    Split(true);
    std::string damaged = ReadFile(Segment(5));
    // Flips one bit, which changes the byte whatever it was and keeps the segment's size, so the
    // checksum alone can reveal the damage.
    damaged[0] = static_cast<char>(damaged[0] ^ 4);
    WriteBytes(Segment(5), damaged);
    const Outcome join = RunCli({"join", "--stdout", MainFile()});
    EXPECT_EQ(join.exitCode, 1);
    // Exactly 4096 bytes: the segments before the damaged one are written, and nothing of segment
    // 5 is.
    EXPECT_TRUE(join.out == Pieces(1, 4)) << join.out.size() << " bytes";
    EXPECT_EQ(join.err, "partwright-cli: Segment \"" + Segment(5) +
                            "\" is damaged: its checksum does not match the list.\n");
}

TEST_F(CliStandardOutput, AMissingSegmentStopsItBeforeAByteIsWritten) {
    Split(true);
    // Segment 60 of 65 lies far into the set, so empty output shows that the segments are looked
    // for before the first one is written.
    ASSERT_EQ(::unlink(Segment(60).c_str()), 0);
    const Outcome join = RunCli({"join", "--stdout", MainFile()});
    EXPECT_EQ(join.exitCode, 2);
    EXPECT_EQ(join.out, "");
    EXPECT_EQ(join.err, "partwright-cli: Cannot open file \"" + Segment(60) +
                            "\".\npartwright-cli: '" + Segment(60) +
                            "': No such file or directory\n");
}

TEST_F(CliStandardOutput, AReaderThatClosesThePipeEndsItQuietlyBySigpipe) {
    for (const bool checksums : {false, true}) {
        SCOPED_TRACE(checksums ? "a list" : "no list");
        // Far more than the pipe holds, so that the join is still writing.
        Split(checksums, 1024 * 1024);
        const Outcome join =
            Shell("\"$1\" join --stdout \"$2\" | head -c 1 >/dev/null; exit \"${PIPESTATUS[0]}\"");
        // head leaves after one byte and the join's next write raises SIGPIPE. bash reports that
        // death as 128 + 13 = 141 and the script exits with it, so it arrives as an exit code and
        // not as a signal.
        EXPECT_EQ(join.exitCode, 128 + SIGPIPE);
        EXPECT_EQ(join.err, "");
    }
}

// As cat refuses to append a file to itself: the set would grow as it is
// read.
TEST_F(CliStandardOutput, AFileOfTheSetAppendedToIsRefused) {
    Split(false);
    const auto before = Snapshot(m_folder.Path());
    const struct {
        std::string file;
        std::string reason;
    } cases[] = {
        {Segment(3), "It is a segment of the set being joined"},
        {MainFile(), "It is the set's main file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // The shell opens the file before the join starts. Appending does not truncate it, so the
        // set is still whole when the program refuses and the snapshot can match.
        const Outcome join = Shell("\"$1\" join --stdout \"$2\" >>\"$3\"", c.file);
        EXPECT_EQ(join.exitCode, 1);
        EXPECT_EQ(join.err, "partwright-cli:  Can't recreate file.  Please try again.\n"
                            "partwright-cli: '" +
                                c.file + "': " + c.reason + "\n");
        EXPECT_EQ(Snapshot(m_folder.Path()), before);
    }
}

TEST_F(CliStandardOutput, ATerminalIsRefusedBeforeAnythingIsRead) {
    Split(false);
    const auto before = Snapshot(m_folder.Path());
    // The second main file does not exist, yet the answer must be the same, which shows that the
    // terminal is checked before the main file is opened.
    for (const std::string& mainFile : {MainFile(), m_folder / "none.fsm"}) {
        const Outcome join = RunCliOnTerminal({"join", "--stdout", mainFile}, m_folder.Path());
        EXPECT_EQ(join.exitCode, 64);
        EXPECT_EQ(join.out, "partwright-cli: refusing to write the joined file to a terminal "
                            "(use a pipe or a redirection)\r\n");
    }
    EXPECT_EQ(Snapshot(m_folder.Path()), before);
}

TEST_F(CliStandardOutput, AnOutputFolderIsAUsageError) {
    // x.fsm is not there either; the clash of options is reported first, as a usage error with
    // status 64.
    const Outcome join = RunCli({"join", "--stdout", "-C", m_folder.Path(), "x.fsm"});
    EXPECT_EQ(join.exitCode, 64);
    EXPECT_TRUE(join.err.starts_with("partwright-cli: --output-dir and --stdout exclude each "
                                     "other\nUsage:"))
        << join.err;
}

} // namespace
} // namespace partwright::testing
