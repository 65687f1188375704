/*
 * Runs the command-line program on a terminal and studies the raw characters it sends there,
 * carriage returns and erasing blanks included. A drawing of the progress line starts with a lone
 * '\r', and a finished line ends in "\r\n", so the tests cut the output at these marks and compare
 * what would stay visible. The fixture lays down one file to split, and a join or a check later in
 * a test works on the set that the split before it left in the same folder. Two tests also act
 * during the run, by resizing the terminal or by sending a signal.
 */
#include <partwright/testing/Files.h>
#include <partwright/testing/Processes.h>
#include <partwright/testing/TempFolder.h>

#include <gtest/gtest.h>

#include <signal.h>

namespace partwright::testing {
namespace {

// The size "-s 1" used throughout means segments of 1 KiB, so the 2 MiB file gives 2048 of them.
// The counts and the "2.0 MiB" texts below depend on this size.
class CliTerminal : public ::testing::Test {
protected:
    void SetUp() override {
        // Many segments, so that the operation reports progress many times.
        WriteBytes(m_folder / "data", RandomBytes(2 * 1024 * 1024, 6));
    }
    // googletest builds a new fixture object for each test, so no test meets the segments of
    // another.
    TempFolder m_folder;
};

TEST_F(CliTerminal, DrawsAProgressLineThenTheMessageOnALineOfItsOwn) {
    const Outcome split = RunCliOnTerminal({"split", "-s", "1", "data"}, m_folder.Path());
    EXPECT_EQ(split.exitCode, 0);
    // The message divides the output: what stands before it is progress. Without the assertion
    // below, a missing message would make substr take the whole output as progress.
    const auto done = split.out.find("Done!!");
    ASSERT_NE(done, std::string::npos) << split.out;
    const std::string progress = split.out.substr(0, done);
    EXPECT_TRUE(progress.starts_with("\r[")) << progress;
    // The terminal turns the program's '\n' into "\r\n", which is why the texts expected here
    // differ from those of a run through RunCli.
    ASSERT_TRUE(progress.ends_with("\r\n")) << progress;
    // The last drawing, made just before the message, shows the whole file.
    const std::string lines = progress.substr(0, progress.size() - 2);
    // The line end had to go first: its own '\r' would otherwise be the last one found, and the
    // drawing would come out as "\n".
    const std::string last = lines.substr(lines.rfind('\r') + 1);
    // At 100% the bar holds marks only, with no dots. Their number follows from the default width
    // of RunCliOnTerminal, so a new default changes the 23. Only the start is compared, since a
    // rate after it would differ from run to run.
    EXPECT_TRUE(last.starts_with("[" + std::string(23, '#') + "] 100%     2.0 MiB of 2.0 MiB"))
        << last;
    EXPECT_EQ(progress.find('\n'), progress.size() - 1) << "one progress line, redrawn in place";

    const Outcome join = RunCliOnTerminal({"join", "data.fsm"}, m_folder.Path());
    EXPECT_EQ(join.exitCode, 0);
    EXPECT_NE(join.out.find("%"), std::string::npos) << join.out;
    EXPECT_TRUE(join.out.ends_with("\r\nComplete!\r\n")) << join.out;
}

TEST_F(CliTerminal, QuietPrintsErrorsOnly) {
    const Outcome split =
        RunCliOnTerminal({"split", "--quiet", "-s", "1", "data"}, m_folder.Path());
    EXPECT_EQ(split.exitCode, 0);
    EXPECT_EQ(split.out, "");

    // The name is given relative to the working folder, yet the messages show it with the folder's
    // path. They arrive in out because the terminal receives standard error as well.
    const Outcome join = RunCliOnTerminal({"join", "-q", "none.fsm"}, m_folder.Path());
    EXPECT_EQ(join.exitCode, 2);
    EXPECT_EQ(join.out, "partwright-cli: Cannot open file \"" + m_folder / "none.fsm" +
                            "\".\r\npartwright-cli: '" + m_folder / "none.fsm" +
                            "': No such file or directory\r\n");
}

TEST_F(CliTerminal, QuietPrintsErrorsOnlyWhenNotOnATerminal) {
    // Here the two streams come back apart, so the errors can be shown to go to standard error. No
    // working folder is passed, hence the full path.
    const Outcome split = RunCli({"split", "--quiet", "-s", "1", m_folder / "data"});
    EXPECT_EQ(split.exitCode, 0);
    EXPECT_EQ(split.out, "");
    EXPECT_EQ(split.err, "");

    const Outcome missing = RunCli({"split", "--quiet", m_folder / "none"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err, "partwright-cli: Can't read file specified.  Try again.\n"
                           "partwright-cli: '" +
                               m_folder / "none" + "': No such file or directory\n");
}

// Each drawing of the progress line, from the terminal's output before text.
std::vector<std::string> Drawings(const std::string& output, const std::string& text) {
    // From "\r[#.] 50%\r[##] 100%\r\nDone!!" this gives "[#.] 50%" and "[##] 100%". A missing text
    // gives an empty list, which the callers must refuse before they use front() or back().
    const auto end = output.find(text);
    std::vector<std::string> drawings;
    if (end == std::string::npos)
        return drawings;
    std::string progress = output.substr(0, end);
    if (progress.ends_with("\r\n"))
        progress.resize(progress.size() - 2);
    std::size_t start = 0;
    while ((start = progress.find('\r', start)) != std::string::npos) {
        // A drawing runs from behind its '\r' to the next one. With returns at 0 and 10 it is the
        // 9 characters from position 1; the last one has no next and runs to the end.
        const auto next = progress.find('\r', start + 1);
        drawings.push_back(progress.substr(
            start + 1, next == std::string::npos ? std::string::npos : next - start - 1));
        // One step past the return just handled, or find would give the same one again and the
        // loop would not end.
        start = start + 1;
    }
    return drawings;
}

// A drawing with its erasing blanks taken off.
std::string Shown(const std::string& drawing) {
    // For a drawing of blanks only, the search gives npos, and npos + 1 wraps to 0, so the result
    // is empty.
    return drawing.substr(0, drawing.find_last_not_of(' ') + 1);
}

// Each file named stands on a line of its own, the progress line taken
// away before it rather than run into it.
TEST_F(CliTerminal, VerboseLinesComeBetweenTheDrawings) {
    const Outcome split = RunCliOnTerminal({"split", "-v", "-s", "1", "data"}, m_folder.Path());
    EXPECT_EQ(split.exitCode, 0);
    std::size_t named = 0;
    std::size_t start = 0;
    for (std::size_t end; (end = split.out.find("\r\n", start)) != std::string::npos;
         start = end + 2) {
        const std::string line = split.out.substr(start, end - start);
        // What stays visible on a line is the text after its last '\r'. With no '\r' at all, npos
        // + 1 is 0 and the whole line counts.
        const std::string shown = line.substr(line.rfind('\r') + 1);
        if (shown.find("creating file") == std::string::npos)
            continue;
        ++named;
        EXPECT_TRUE(shown.starts_with("creating file 'data.")) << shown;
        // Before it, on the same line, only a drawing that was blanked out.
        const std::string before = line.substr(0, line.size() - shown.size());
        if (!before.empty()) {
            // The part before the name ends in '\r', so the search starts one character ahead of
            // it to find the return that began the blanking. From "\r[#.]\r    \r" this keeps "\r
            // \r", whose first character other than a blank, from position 1 on, must be the
            // closing return.
            const std::string blanked = before.substr(before.rfind('\r', before.size() - 2));
            EXPECT_EQ(blanked.find_first_not_of(" ", 1), blanked.size() - 1) << line;
        }
    }
    EXPECT_EQ(named, 2049u) << "2048 segments and the main file";
    EXPECT_TRUE(split.out.ends_with("creating file 'data.fsm'\r\nDone!!\r\n")) << split.out;
}

// A check reads every segment where the set has a checksum list: it draws
// its progress in segments, and takes it away for each line of the listing.
TEST_F(CliTerminal, ACheckDrawsItsProgressBetweenTheLinesOfItsListing) {
    // The set is made off the terminal, as only the check's output matters here. The check needs
    // it, so a failure ends the test.
    ASSERT_EQ(RunCli({"split", "-q", "-s", "1", "--checksums", m_folder / "data"}).exitCode, 0);
    const Outcome check = RunCliOnTerminal({"check", "data.fsm"}, m_folder.Path());
    EXPECT_EQ(check.exitCode, 0);
    // One of 2048 is under 0.05%, shown as 0%. The count is padded to the four digits of the
    // total, which makes five blanks with the two that part the figures.
    EXPECT_NE(check.out.find(" 0%     1 of 2048 segments"), std::string::npos) << check.out;
    std::vector<std::string> shown;
    std::size_t start = 0;
    for (std::size_t end; (end = check.out.find("\r\n", start)) != std::string::npos;
         start = end + 2) {
        const std::string line = check.out.substr(start, end - start);
        shown.push_back(line.substr(line.rfind('\r') + 1));
    }
    // Three lines come before the listing, then one for each segment, the main file and the
    // summary. Segment n is therefore at index n + 2, and the fixed indexes below need this size
    // to hold.
    ASSERT_EQ(shown.size(), 3u + 2048 + 2) << check.out;
    EXPECT_EQ(shown[3], "1  data.1.fss  ok");
    EXPECT_EQ(shown[2050], "2048  data.2048.fss  ok");
    EXPECT_EQ(shown[2051], "main file  data.fsm  ok");
    EXPECT_EQ(shown.back(), "All segments match the checksum list.");
    EXPECT_EQ(check.out.substr(start), "") << "no progress left after the summary";
}

TEST_F(CliTerminal, TheProgressLineFitsTheTerminalsWidth) {
    for (const unsigned short columns : {30, 40, 80, 200}) {
        SCOPED_TRACE(std::to_string(columns) + " columns");
        // The split has to come first, because the join reads the data.fsm it writes.
        for (const auto& [args, text] : {std::pair<std::vector<std::string>, std::string>{
                                             {"split", "-s", "1", "data"}, "Done!!"},
                                         {{"join", "data.fsm"}, "Complete!"}}) {
            const Outcome run = RunCliOnTerminal(args, m_folder.Path(), columns);
            EXPECT_EQ(run.exitCode, 0);
            const auto drawings = Drawings(run.out, text);
            ASSERT_FALSE(drawings.empty()) << run.out;
            for (const std::string& drawing : drawings) {
                EXPECT_LT(drawing.size(), columns) << drawing; // never wraps
                // Under 40 columns the bar is left out. Both searches for "] " then give npos, so
                // the comparison below still holds.
                EXPECT_EQ(drawing.starts_with("["), columns >= 40) << drawing;
                // The bar keeps its width from the first drawing to the last.
                EXPECT_EQ(drawing.find("] "), drawings.front().find("] ")) << drawing;
            }
            EXPECT_NE(Shown(drawings.back()).find("100%     2.0 MiB of 2.0 MiB"), std::string::npos)
                << drawings.back();
        }
    }
}

TEST_F(CliTerminal, TheProgressLineFollowsAResizedTerminal) {
    // Long enough that the run goes on well after its first drawing.
    WriteBytes(m_folder / "data", RandomBytes(6 * 1024 * 1024, 8));
    // The run starts at 200 columns and the callback narrows the terminal to 30 while the split is
    // still going, so the program must look at the width again during the run.
    const Outcome split =
        RunCliOnTerminal({"split", "-s", "1", "data"}, m_folder.Path(), 200,
                         [](int terminal, pid_t) { ResizeTerminal(terminal, 30); });
    EXPECT_EQ(split.exitCode, 0);
    const auto drawings = Drawings(split.out, "Done!!");
    // With a single drawing, front and back would be the same one and could not show a change.
    ASSERT_GE(drawings.size(), 2u) << split.out;
    EXPECT_TRUE(drawings.front().starts_with("[")) << drawings.front();
    EXPECT_LT(drawings.back().size(), 30u) << drawings.back();
    EXPECT_TRUE(Shown(drawings.back()).starts_with("100%     6.0 MiB of 6.0 MiB"))
        << drawings.back();
}

TEST_F(CliTerminal, AStopClearsTheProgressLineAndEndsByTheSignal) {
    WriteBytes(m_folder / "data", RandomBytes(6 * 1024 * 1024, 12));
    const Outcome split = RunCliOnTerminal({"split", "-s", "1", "data"}, m_folder.Path(), 80,
                                           [](int, pid_t child) { kill(child, SIGINT); });
    // Ending by the signal, not with an exit status, lets a parent such as a shell see that the
    // run was interrupted.
    EXPECT_EQ(split.signal, SIGINT);
    // The last drawing is blanked out, and the cursor is back at its start.
    const auto lastDrawing = split.out.rfind('\r', split.out.size() - 2);
    ASSERT_NE(lastDrawing, std::string::npos) << split.out;
    const std::string cleared = split.out.substr(lastDrawing);
    // The size above 2 asks for at least one blank between the two returns. In "\r   \r" the first
    // character that is not a blank, from position 1, is at 4, the last position.
    EXPECT_TRUE(cleared.size() > 2 && cleared.ends_with("\r") &&
                cleared.find_first_not_of(" ", 1) == cleared.size() - 1)
        << cleared;
    // A stopped split must not leave a main file, which would present the segments as a finished
    // set.
    EXPECT_FALSE(Exists(m_folder / "data.fsm"));
}

} // namespace
} // namespace partwright::testing
