/*
 * Runs the program on whole sets: splitting into a number of parts, naming a segment where the
 * main file is expected, and writing to another output folder. The tests make their files in a
 * temporary folder, run the command, then compare exit status, messages and the files on disk.
 * Refusals are checked by listing or snapshotting the folder before and after, so a stray or
 * altered file fails the test as surely as a wrong message does. Tests that need a folder closed
 * to writing run the program as another user and are skipped where that cannot be done.
 */
#include <partwright/testing/Files.h>
#include <partwright/testing/Processes.h>
#include <partwright/testing/TempFolder.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace partwright::testing {
namespace {

// One row of the --parts table. A segment is a whole number of KB, so fewer segments than asked
// for can come out: 8193 bytes in 4 parts need more than 2 KB each, and at 3 KB the file is used
// up after 3072 + 3072 + 2049 bytes, which is 3 segments.
struct PartsCase {
    const char* name;
    std::size_t fileSize;
    std::string parts;
    std::size_t segmentBytes; // of every segment but the last
    int segments;
    std::string note; // the line after "Done!!", if any
};

void PrintTo(const PartsCase& row, std::ostream* out) {
    *out << row.name;
}

class CliParts : public ::testing::TestWithParam<PartsCase> {};

TEST_P(CliParts, MakesAtMostThatManySegmentsAndSaysWhenFewer) {
    const PartsCase& row = GetParam();
    const TempFolder folder;
    const std::string source = folder / "data";
    const std::string bytes = RandomBytes(row.fileSize, 9);
    WriteBytes(source, bytes);

    const Outcome split = RunCli({"split", "--parts", row.parts, source});
    EXPECT_EQ(split.exitCode, 0) << split.err;
    // An exact comparison: where the row has no note, nothing may follow the "Done!!" line.
    EXPECT_EQ(split.out, "Done!!\n" + row.note);
    EXPECT_EQ(split.err, "");
    // The count is the last line of the main file. The line break in front of it makes the whole
    // line match, so an expected 3 is not satisfied by 13.
    EXPECT_TRUE(
        ReadFile(source + ".fsm").ends_with("\r\n" + std::to_string(row.segments) + "\r\n"));
    std::string joined;
    for (int number = 1; number <= row.segments; ++number) {
        const std::string segment = ReadFile(source + "." + std::to_string(number) + ".fss");
        // The last segment may be shorter, so its size is left to the comparison of the joined
        // bytes below. In a row with a single segment, segmentBytes is therefore not compared at
        // all.
        if (number < row.segments) {
            EXPECT_EQ(segment.size(), row.segmentBytes) << number;
        }
        joined += segment;
    }
    EXPECT_EQ(joined, bytes);
    // Catches an extra segment, which the loop above would not see. For the empty file it checks
    // that there is no segment 1.
    EXPECT_FALSE(fs::exists(source + "." + std::to_string(row.segments + 1) + ".fss"));
}

INSTANTIATE_TEST_SUITE_P(
    Table, CliParts,
    ::testing::Values(
        PartsCase{"ExactMultiple", 8192, "4", 2048, 4, ""},
        PartsCase{"OneByteMoreThanAMultiple", 8193, "4", 3072, 3,
                  "3 segments of 3 KB, not 4: no whole number of KB cuts this file into 4.\n"},
        PartsCase{"SmallerThanNKb", 3000, "4", 1024, 3,
                  "3 segments of 1 KB, not 4: no whole number of KB cuts this file into 4.\n"},
        PartsCase{"OneByte", 1, "2", 1, 1,
                  "1 segment of 1 KB, not 2: no whole number of KB cuts this file into 2.\n"},
        PartsCase{"Empty", 0, "3", 0, 0,
                  "0 segments of 1 KB, not 3: no whole number of KB cuts this file into 3.\n"},
        PartsCase{"OnePart", 5000, "1", 5000, 1, ""},
        PartsCase{"ManyParts", 100 * 1024, "100", 1024, 100, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// 3000 bytes in 4 parts make 3 segments, the case that prints a note in the table above, so empty
// output here shows that -q silences both the note and "Done!!".
TEST(CliParts, QuietSaysNothingOfFewerSegments) {
    const TempFolder folder;
    WriteBytes(folder / "data", RandomBytes(3000, 10));
    const Outcome split = RunCli({"split", "-q", "-p", "4", folder / "data"});
    EXPECT_EQ(split.exitCode, 0);
    EXPECT_EQ(split.out, "");
}

// Gives its tests a set without its source: 3000 bytes in 1 KB segments make three, of 1024, 1024
// and 952 bytes, and a main file. A join therefore has to recreate backup.tar from the set.
class CliSegmentNamed : public ::testing::Test {
protected:
    void SetUp() override {
        WriteBytes(m_source, m_bytes);
        // A failed assertion here also keeps the test body from running, so no test works on a
        // half-made set.
        ASSERT_EQ(RunCli({"split", "-s", "1", m_source}).exitCode, 0);
        fs::remove(m_source);
    }
    // Must stay declared before m_source, whose initialiser uses it; members are initialised in
    // the order of declaration.
    TempFolder m_folder;
    const std::string m_source = m_folder / "backup.tar";
    const std::string m_bytes = RandomBytes(3000, 11);
};

TEST_F(CliSegmentNamed, JoinsFromEachSegmentOfTheSet) {
    for (const char* segment : {"backup.tar.1.fss", "backup.tar.2.fss", "backup.tar.3.fss"}) {
        SCOPED_TRACE(segment);
        const Outcome join = RunCli({"join", m_folder / segment});
        EXPECT_EQ(join.exitCode, 0) << join.err;
        EXPECT_EQ(join.out, "Complete!\n");
        EXPECT_EQ(ReadFile(m_source), m_bytes);
        // Removed so that the next join must create the file again instead of finding the one just
        // made.
        fs::remove(m_source);
    }
    // Relative to the working folder, as a user in the set's folder types it.
    const Outcome join = RunCli({"join", "backup.tar.2.fss"}, {.cwd = m_folder.Path()});
    EXPECT_EQ(join.exitCode, 0) << join.err;
    EXPECT_EQ(ReadFile(m_source), m_bytes);
}

// Compares the two reports with each other instead of with a fixed text, so the wording of check
// can change without touching this test.
TEST_F(CliSegmentNamed, ChecksAsIfTheMainFileWereNamed) {
    const Outcome fromMainFile = RunCli({"check", m_source + ".fsm"});
    const Outcome fromSegment = RunCli({"check", m_source + ".3.fss"});
    EXPECT_EQ(fromSegment.exitCode, 0);
    EXPECT_EQ(fromSegment.out, fromMainFile.out);
    EXPECT_EQ(fromSegment.err, "");
}

TEST_F(CliSegmentNamed, WithoutItsMainFileSaysSoInPlainWords) {
    fs::remove(m_source + ".fsm");
    // Taken after the main file is removed, so it is the state that both refused commands must
    // leave behind.
    const auto before = ListFolder(m_folder.Path());
    for (const char* command : {"join", "check"}) {
        SCOPED_TRACE(command);
        const Outcome result = RunCli({command, "backup.tar.2.fss"}, {.cwd = m_folder.Path()});
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.err, "partwright-cli: 'backup.tar.2.fss' is a segment, and the main file "
                              "of its set, 'backup.tar.fsm', is missing.\n");
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(ListFolder(m_folder.Path()), before);
    }
}

// The leading zero in ".02.fss" keeps the name from being taken for segment 2. The file is then
// read as a main file, and its random bytes are reported as corrupt with status 1, not as a
// segment lacking its main file with status 2.
TEST_F(CliSegmentNamed, ANameNoSplitWritesIsReadAsAMainFile) {
    fs::rename(m_source + ".2.fss", m_source + ".02.fss");
    const Outcome join = RunCli({"join", m_source + ".02.fss"});
    EXPECT_EQ(join.exitCode, 1);
    EXPECT_EQ(join.err, "partwright-cli: File is corrupted.\n");
}

// The whole text expected of a main file: three fixed lines, the bare file name and the segment
// count, each ended by CR LF. Comparing all of it also shows that no folder gets into the name
// line.
std::string MainFileText(const std::string& name, int count) {
    return "File Splitter\r\nVersion 1.00\r\n*Warning* Don't modify!\r\n" + name + "\r\n" +
           std::to_string(count) + "\r\n";
}

TEST(CliOutputFolder, SplitWritesTheSetThereWithTheBareName) {
    const TempFolder folder;
    fs::create_directory(folder / "media");
    fs::create_directory(folder / "out");
    const std::string bytes = RandomBytes(3000, 12);
    WriteBytes(folder / "media/report.doc", bytes);
    // The out folder is not emptied between the two spellings, so the second split meets the set
    // left by the first and must still succeed with the same four files.
    for (const char* option : {"--output-dir", "-C"}) {
        SCOPED_TRACE(option);
        // "../out" is relative to the working folder, media, and so names the out folder beside
        // it.
        const Outcome split =
            RunCli({"split", "-s", "1", option, "../out", "report.doc"}, {.cwd = folder / "media"});
        EXPECT_EQ(split.exitCode, 0) << split.err;
        EXPECT_EQ(ListFolder(folder / "media"), std::vector<std::string>{"report.doc"});
        EXPECT_EQ(ListFolder(folder / "out"),
                  (std::vector<std::string>{"report.doc.1.fss", "report.doc.2.fss",
                                            "report.doc.3.fss", "report.doc.fsm"}));
        EXPECT_EQ(ReadFile(folder / "out/report.doc.fsm"), MainFileText("report.doc", 3));
    }
}

// Names segment 2 instead of the main file and ends the output folder with a slash, so both forms
// are covered along with -C.
TEST(CliOutputFolder, JoinRecreatesTheFileThereFromTheSegmentsBesideTheMainFile) {
    const TempFolder folder;
    fs::create_directory(folder / "set");
    fs::create_directory(folder / "back");
    const std::string bytes = RandomBytes(3000, 13);
    WriteBytes(folder / "set/report.doc", bytes);
    ASSERT_EQ(RunCli({"split", "-s", "1", folder / "set/report.doc"}).exitCode, 0);
    fs::remove(folder / "set/report.doc");
    // Taken once the source is gone, so the comparison at the end also fails if the join puts the
    // file back beside its set.
    const auto setBefore = Snapshot(folder / "set");

    const Outcome join = RunCli({"join", "-C", folder / "back/", folder / "set/report.doc.2.fss"});
    EXPECT_EQ(join.exitCode, 0) << join.err;
    EXPECT_EQ(join.out, "Complete!\n");
    EXPECT_EQ(ReadFile(folder / "back/report.doc"), bytes);
    EXPECT_EQ(ListFolder(folder / "back"), std::vector<std::string>{"report.doc"});
    EXPECT_EQ(Snapshot(folder / "set"), setBefore);
}

TEST(CliOutputFolder, ASetOnReadOnlyMediaIsSplitAndJoinedElsewhere) {
    if (const auto why = AnotherUserUnavailable(); !why.empty())
        GTEST_SKIP() << why;
    const TempFolder folder;
    // The program runs as another user below, who must be able to pass through the temporary
    // folder to reach anything in it.
    fs::permissions(folder.Path(), fs::perms::all);
    fs::create_directory(folder / "media");
    fs::create_directory(folder / "out");
    fs::permissions(folder / "out", fs::perms::all);
    const std::string bytes = RandomBytes(3000, 14);
    WriteBytes(folder / "media/report.doc", bytes);
    fs::permissions(folder / "media/report.doc", fs::perms::all);
    // Set after the file is written. Others may list and enter the folder but not create files in
    // it, which makes it read-only media for the other user.
    fs::permissions(folder / "media",
                    fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    const RunOptions asNobody{.unprivileged = true};

    // Shows that the folder really refuses the other user. Without this, the split into the out
    // folder could succeed with the permissions having no effect.
    EXPECT_EQ(RunCli({"split", "-s", "1", folder / "media/report.doc"}, asNobody).exitCode, 2);
    const Outcome split =
        RunCli({"split", "-s", "1", "-C", folder / "out", folder / "media/report.doc"}, asNobody);
    EXPECT_EQ(split.exitCode, 0) << split.err;
    // No -C is needed here: the file is recreated beside the main file, in the folder open to all.
    const Outcome join = RunCli({"join", folder / "out/report.doc.fsm"}, asNobody);
    EXPECT_EQ(join.exitCode, 0) << join.err;
    EXPECT_EQ(ReadFile(folder / "out/report.doc"), bytes);
}

// One refused command. Standard error must hold two lines, message and then reason, each behind
// the program's name; "@" is replaced in these texts as well as in the arguments.
struct OutputFolderCase {
    const char* name;
    std::vector<std::string> args; // "@" stands for the test's folder
    int status;
    std::string message;
    std::string reason;
    bool unprivileged = false;
};

void PrintTo(const OutputFolderCase& row, std::ostream* out) {
    *out << row.name;
}

class CliOutputFolderRefused : public ::testing::TestWithParam<OutputFolderCase> {};

// Replaces each "@" in turn, searching again from the start: "'@/none'" with "/tmp/t" gives
// "'/tmp/t/none'". The folder itself must hold no "@", or the search would keep finding the one
// just put in.
std::string InFolder(std::string text, const std::string& folder) {
    for (auto at = text.find('@'); at != std::string::npos; at = text.find('@'))
        text.replace(at, 1, folder);
    return text;
}

TEST_P(CliOutputFolderRefused, SaysWhyAndChangesNothing) {
    const OutputFolderCase& row = GetParam();
    // Skips just the rows that need another user; the others run everywhere.
    if (const auto why = AnotherUserUnavailable(); row.unprivileged && !why.empty())
        GTEST_SKIP() << why;
    const TempFolder folder;
    fs::permissions(folder.Path(), fs::perms::all);
    WriteBytes(folder / "report.doc", RandomBytes(3000, 15));
    fs::permissions(folder / "report.doc", fs::perms::all);
    // Made for all rows, since the join rows need a main file to name. The source stays, so the
    // split rows have something to split.
    ASSERT_EQ(RunCli({"split", "-s", "1", folder / "report.doc"}).exitCode, 0);
    WriteBytes(folder / "a file", "");
    fs::create_directory(folder / "read-only");
    fs::permissions(folder / "read-only",
                    fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    // Taken after the whole setup, so the comparison at the end covers the source, the set and
    // both obstacles in the output folder's place.
    const auto before = Snapshot(folder.Path());

    std::vector<std::string> args;
    for (const auto& word : row.args)
        args.push_back(InFolder(word, folder.Path()));
    const Outcome result = RunCli(args, {.unprivileged = row.unprivileged});
    EXPECT_EQ(result.exitCode, row.status);
    EXPECT_EQ(result.err, "partwright-cli: " + InFolder(row.message, folder.Path()) +
                              "\npartwright-cli: " + InFolder(row.reason, folder.Path()) + "\n");
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(Snapshot(folder.Path()), before);
}

// Both commands report a missing folder or a plain file with status 1. In a read-only folder they
// differ: split fails on creating its first segment with status 2, join on recreating the file
// with status 1.
INSTANTIATE_TEST_SUITE_P(
    Table, CliOutputFolderRefused,
    ::testing::Values(OutputFolderCase{"SplitIntoAMissingFolder",
                                       {"split", "-C", "@/none", "@/report.doc"},
                                       1,
                                       "The output folder must be an existing folder.",
                                       "'@/none': No such file or directory"},
                      OutputFolderCase{"JoinIntoAMissingFolder",
                                       {"join", "-C", "@/none", "@/report.doc.fsm"},
                                       1,
                                       "The output folder must be an existing folder.",
                                       "'@/none': No such file or directory"},
                      OutputFolderCase{"SplitIntoAFile",
                                       {"split", "--output-dir", "@/a file", "@/report.doc"},
                                       1,
                                       "The output folder must be an existing folder.",
                                       "'@/a file': Not a directory"},
                      OutputFolderCase{"JoinIntoAFile",
                                       {"join", "--output-dir=@/a file", "@/report.doc.fsm"},
                                       1,
                                       "The output folder must be an existing folder.",
                                       "'@/a file': Not a directory"},
                      OutputFolderCase{
                          "SplitIntoAReadOnlyFolder",
                          {"split", "-C", "@/read-only", "@/report.doc"},
                          2,
                          "Cannot create file \"@/read-only/report.doc.1.fss\". Permission denied.",
                          "'@/read-only/report.doc.1.fss': Permission denied",
                          true},
                      OutputFolderCase{"JoinIntoAReadOnlyFolder",
                                       {"join", "-C", "@/read-only", "@/report.doc.fsm"},
                                       1,
                                       " Can't recreate file.  Please try again.",
                                       "'@/read-only/report.doc': Permission denied",
                                       true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace partwright::testing
