#include "CliRunner.h"

#include <gtest/gtest.h>

namespace partwright::testing {
namespace {

class CliTerminal : public ::testing::Test {
protected:
    void SetUp() override {
        // Many segments, so that the operation reports progress many times.
        WriteBytes(m_folder / "data", RandomBytes(2 * 1024 * 1024, 6));
    }
    TempFolder m_folder;
};

TEST_F(CliTerminal, DrawsAProgressLineThenTheMessageOnALineOfItsOwn) {
    const CliResult split = RunCliOnTerminal({"split", "-s", "1", "data"}, m_folder.Path());
    EXPECT_EQ(split.status, 0);
    const auto done = split.out.find("Done!!");
    ASSERT_NE(done, std::string::npos) << split.out;
    const std::string progress = split.out.substr(0, done);
    EXPECT_TRUE(progress.starts_with("\r[")) << progress;
    ASSERT_TRUE(progress.ends_with("\r\n")) << progress;
    // The last drawing, made just before the message, shows the whole file.
    const std::string lines = progress.substr(0, progress.size() - 2);
    const std::string last = lines.substr(lines.rfind('\r') + 1);
    EXPECT_TRUE(last.starts_with("[" + std::string(30, '#') + "] 100%  2.0 MiB of 2.0 MiB"))
        << last;
    EXPECT_EQ(progress.find('\n'), progress.size() - 1) << "one progress line, redrawn in place";

    const CliResult join = RunCliOnTerminal({"join", "data.fsm"}, m_folder.Path());
    EXPECT_EQ(join.status, 0);
    EXPECT_NE(join.out.find("%"), std::string::npos) << join.out;
    EXPECT_TRUE(join.out.ends_with("\r\nComplete!\r\n")) << join.out;
}

TEST_F(CliTerminal, QuietPrintsErrorsOnly) {
    const CliResult split =
        RunCliOnTerminal({"split", "--quiet", "-s", "1", "data"}, m_folder.Path());
    EXPECT_EQ(split.status, 0);
    EXPECT_EQ(split.out, "");

    const CliResult join = RunCliOnTerminal({"join", "-q", "none.fsm"}, m_folder.Path());
    EXPECT_EQ(join.status, 2);
    EXPECT_EQ(join.out, "partwright-cli: Cannot open file \"" + m_folder / "none.fsm" +
                            "\". No such file or directory.\r\n");
}

TEST_F(CliTerminal, QuietPrintsErrorsOnlyWhenNotOnATerminal) {
    const CliResult split = RunCli({"split", "--quiet", "-s", "1", m_folder / "data"});
    EXPECT_EQ(split.status, 0);
    EXPECT_EQ(split.out, "");
    EXPECT_EQ(split.err, "");

    const CliResult missing = RunCli({"split", "--quiet", m_folder / "none"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "partwright-cli: Can't read file specified.  Try again.\n");
}

} // namespace
} // namespace partwright::testing
